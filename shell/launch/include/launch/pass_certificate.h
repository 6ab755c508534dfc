#pragma once
// The certificate handler attached to every web request.

#include <functional>

namespace torvo {
struct CertificateInfo;
}

class PassCertificate {
 public:
  /// True when the chain reaches a trusted root and the host name matches.
  bool ValidateCertificate(const torvo::CertificateInfo& certificateData) const;
  /// A handler for WebRequestDesc::certificate_handler that asks AssetDataPath::PassCer().
  static std::function<bool(const torvo::CertificateInfo&)> Handler();
};
