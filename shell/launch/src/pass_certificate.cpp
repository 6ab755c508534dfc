/*
 * Lets the object from AssetDataPath::PassCer() judge a certificate, looked up afresh at each
 * check, and falls back to the verified flag when there is none.
 */
#include "launch/pass_certificate.h"

#include "launch/asset_data_path.h"
#include "torvo/io/web_request.h"

bool PassCertificate::ValidateCertificate(const torvo::CertificateInfo& certificateData) const {
  return certificateData.verified;
}

std::function<bool(const torvo::CertificateInfo&)> PassCertificate::Handler() {
  return [](const torvo::CertificateInfo& info) {
    return AssetDataPath::PassCer() ? AssetDataPath::PassCer()->ValidateCertificate(info) : info.verified;
  };
}
