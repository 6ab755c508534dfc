#include "torvo/crypto/md5_stream.h"

#include <openssl/evp.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "torvo/crypto/digest.h"

namespace torvo {
namespace {

const EVP_MD* Md5() {
  static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "MD5", nullptr), &EVP_MD_free);
  return md.get();
}

// Piece buffers each thread keeps for reuse.
constexpr std::size_t kSpareBuffers = 8;

}  // namespace

struct Md5Stream::State {
  std::weak_ptr<DigestThread::Queue> queue;
  // The hashing thread's while pieces are pending, FinishHex's once none is (the queue's mutex
  // orders the two).
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  bool begun = false;
  // Pieces and restarts fed and not yet done; guarded by the queue's mutex.
  std::size_t pending = 0;

  void Begin() {
    // Fails only when the crypto library lacks the algorithm: no build of ours can go on then.
    if (!context || Md5() == nullptr || EVP_DigestInit_ex2(context.get(), Md5(), nullptr) != 1) std::abort();
    begun = true;
  }
};

struct DigestThread::Queue {
  struct Job {
    std::shared_ptr<Md5Stream::State> stream;
    std::string piece;
    bool restart = false;
  };
  std::mutex mutex;
  std::condition_variable work;  // a job came, or the thread is to stop
  std::condition_variable done;  // a job was done
  std::deque<Job> jobs;
  // Buffers of pieces already hashed, kept for the next ones: a download's pieces are copied into
  // memory that is already there, without an allocation and its page faults each.
  std::vector<std::string> spare;
  bool stopping = false;
  std::thread thread;

  void Push(std::shared_ptr<Md5Stream::State> stream, std::string_view piece, bool restart) {
    Job job{std::move(stream), {}, restart};
    if (!piece.empty()) {
      {
        std::lock_guard lock(mutex);
        if (!spare.empty()) {
          job.piece = std::move(spare.back());
          spare.pop_back();
        }
      }
      job.piece.assign(piece);  // outside the lock: the thread hashes meanwhile
    }
    {
      std::lock_guard lock(mutex);
      ++job.stream->pending;
      jobs.push_back(std::move(job));
    }
    work.notify_one();
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (jobs.empty()) return;  // stopping, and everything fed is done
      Job job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      Md5Stream::State& s = *job.stream;
      if (job.restart) {
        s.begun = false;
      } else {
        if (!s.begun) s.Begin();
        if (EVP_DigestUpdate(s.context.get(), job.piece.data(), job.piece.size()) != 1) std::abort();
      }
      lock.lock();
      --s.pending;
      if (job.piece.capacity() > 0 && spare.size() < kSpareBuffers) spare.push_back(std::move(job.piece));
      done.notify_all();
    }
  }
};

Md5Stream::Md5Stream(Key, std::shared_ptr<State> state) : state_(std::move(state)) {}
Md5Stream::~Md5Stream() = default;

void Md5Stream::Feed(std::string_view piece) {
  if (piece.empty()) return;
  if (auto queue = state_->queue.lock()) queue->Push(state_, piece, false);
}

void Md5Stream::Restart() {
  if (auto queue = state_->queue.lock()) queue->Push(state_, {}, true);
}

std::string Md5Stream::FinishHex() {
  auto queue = state_->queue.lock();
  if (!queue) return {};
  {
    std::unique_lock lock(queue->mutex);
    queue->done.wait(lock, [this] { return state_->pending == 0; });
  }
  if (!state_->begun) state_->Begin();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context.get(), digest, &length) != 1) std::abort();
  state_->begun = false;
  return HexText(std::span<const std::uint8_t>(digest, length));
}

DigestThread::DigestThread(int threads) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    auto queue = std::make_shared<Queue>();
    queue->thread = std::thread([raw = queue.get()] { raw->Run(); });
    queues_.push_back(std::move(queue));
  }
}

DigestThread::~DigestThread() {
  for (auto& queue : queues_) {
    {
      std::lock_guard lock(queue->mutex);
      queue->stopping = true;
    }
    queue->work.notify_one();
  }
  for (auto& queue : queues_) queue->thread.join();
}

std::shared_ptr<Md5Stream> DigestThread::NewMd5() {
  auto state = std::make_shared<Md5Stream::State>();
  // Each stream stays on one thread, which keeps its pieces in order; streams in turn share them
  // out, so downloads arriving one after another are hashed side by side.
  state->queue = queues_[next_++ % queues_.size()];
  return std::make_shared<Md5Stream>(Md5Stream::Key(), std::move(state));
}

}  // namespace torvo
