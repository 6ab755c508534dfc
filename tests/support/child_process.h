#pragma once
// A program run by the tests: started with posix_spawn, its standard output read line by line
// through a pipe, in a process group of its own; stopped with SIGTERM (then SIGKILL) when the
// object goes away.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
 public:
  /// Starts `argv` (argv[0] is the program's path); stderr goes to `stderr_file` when given.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::string& stderr_file = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  /// The next whole line of its output (without the line feed); false at the end of the output
  /// or when `timeout` passes first.
  bool ReadLine(std::string* line, std::chrono::milliseconds timeout);
  /// Stops it with SIGTSTP, waits until it has stopped and lets it go on with SIGCONT; false
  /// when it ended instead.
  bool StopAndContinue();
  /// Everything it writes until it exits, or until `timeout`; then its exit status (-1 when it
  /// had to be killed, 128 + signal for a signal).
  int Finish(std::string* output, std::chrono::milliseconds timeout);
  /// Sends SIGTERM, then as Finish (its output is dropped).
  int Terminate(std::chrono::milliseconds timeout);
  /// Sends SIGKILL, then as Finish (its output is dropped): 128 + 9, or its own exit status
  /// when it had ended before.
  int Kill(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int exit_status_ = -1;  // set when StopAndContinue found it ended
  std::string buffer_;
};
