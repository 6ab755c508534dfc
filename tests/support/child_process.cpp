/*
 * Runs a program with its standard output on a pipe and follows it until its exit status is
 * collected. Bytes read beyond a requested line wait in buffer_, which ReadLine serves from and
 * Finish hands over first. out_ falls back to -1 once the output has ended. Terminate and Kill
 * only send their signal and leave the draining and reaping to Finish.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stderr_file) {
  // posix_spawn takes non-const char pointers, so args points into this copy, which has to outlive
  // the spawn call.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps both ends out of spawned programs; the copy that dup2 puts on standard
  // output loses the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (!stderr_file.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A group of its own, whose parent (this test) is in another group of the session: the
  // kernel would drop a stop signal sent to an orphaned group.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int rc = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, read would never report the end of the output.
  close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  out_ = fds[0];
}

ChildProcess::~ChildProcess() {
  if (out_ >= 0) close(out_);
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // 50 tries 100 ms apart give it about 5 seconds to obey SIGTERM.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(100'000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool ChildProcess::ReadLine(std::string* line, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto lf = buffer_.find('\n'); lf != std::string::npos) {
      *line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Checked after the buffer, so a line already read is returned even with a zero timeout.
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    // The next pass then returns false; an unfinished last line stays in buffer_ for Finish.
    if (n <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool ChildProcess::StopAndContinue() {
  if (pid_ <= 0 || kill(pid_, SIGTSTP) != 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) {
    kill(pid_, SIGCONT);
    return true;
  }
  // This waitpid has already reaped the process, so the status is kept for Finish, which could not
  // wait for it again.
  exit_status_ = status;
  return false;
}

int ChildProcess::Finish(std::string* output, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  output->swap(buffer_);
  buffer_.clear();
  while (out_ >= 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      break;
    }
    output->append(chunk, static_cast<std::size_t>(n));
  }
  int status = exit_status_;
  // A pipe still open here means the deadline passed first.
  if (out_ >= 0 || (exit_status_ < 0 && waitpid(pid_, &status, 0) != pid_)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }
  pid_ = -1;
  // For example, death by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

int ChildProcess::Terminate(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  std::string ignored;
  return Finish(&ignored, timeout);
}

int ChildProcess::Kill(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGKILL);
  std::string ignored;
  return Finish(&ignored, timeout);
}
