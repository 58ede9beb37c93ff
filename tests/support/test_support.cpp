#include "support/test_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fiscal/fiscal_data.h"

namespace teskmfd::test_support {

CalendarRtc Calendar(int day, int month, int year, int h, int m, int s) {
  CalendarRtc c;
  c.day = static_cast<std::uint8_t>(day);
  c.month = static_cast<std::uint8_t>(month);
  c.year = static_cast<std::uint16_t>(year);
  c.hours = static_cast<std::uint8_t>(h);
  c.minutes = static_cast<std::uint8_t>(m);
  c.seconds = static_cast<std::uint8_t>(s);
  return c;
}

AbsoluteTimeRtc At(int day, int month, int year, int h, int m, int s) {
  AbsoluteTimeRtc t;
  t = Calendar(day, month, year, h, m, s);
  return t;
}

FiscalCommand Cmd(std::uint8_t code, std::string_view params, unsigned length) {
  FiscalCommand c{};
  c.buffer[0] = kCommandLeadByte;
  c.buffer[1] = code;
  const std::size_t n = params.size() < kCommandBufferSize - 2 ? params.size() : kCommandBufferSize - 2;
  if (n != 0) std::memcpy(c.buffer + 2, params.data(), n);
  c.length = static_cast<std::uint16_t>(length != 0 ? length : 2 + n);
  return c;
}

std::string Rep(char c, std::size_t n) { return std::string(n, c); }

std::string Pad(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + Rep(' ', width - s.size());
}

std::string Right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : Rep(' ', width - s.size()) + s;
}

std::string W(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::vector<std::string> W(const std::vector<const char*>& lines) {
  std::vector<std::string> out;
  for (const char* l : lines) out.push_back(W(l));
  return out;
}

std::vector<std::string> Documents(const std::string& print) {
  static const std::string kFirstLines[] = {"CLICH\xCA linha 1\r\n", "MERCADINHO BOA VISTA LTDA\r\n"};
  std::vector<std::size_t> starts = {0};
  for (const std::string& line : kFirstLines)
    for (std::size_t at = print.find(line); at != std::string::npos; at = print.find(line, at + 1))
      if (at > 0 && print[at - 1] == '\n') starts.push_back(at);
  std::sort(starts.begin(), starts.end());
  std::vector<std::string> docs;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : print.size();
    if (end > starts[i]) docs.push_back(print.substr(starts[i], end - starts[i]));
  }
  return docs;
}

void PutIdentity(FiscalData& d) {
  Put(d.cnpj, "12.345.678/0001-90");
  Put(d.ie, "111.222.333.444");
  Put(d.im, "");
  Put(d.uf, "SP");
  Put(d.brand, "MARCA");
  Put(d.model, "MODELO FISCAL");
  Put(d.printerType, "ECF-IF");
  Put(d.serialNumber, "AB0123456789");
  std::memcpy(d.gtSymbols, "ZYXWVUTSRQ", 10);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string Tool(const std::string& name) { return std::string(TESKMFD_BINARY_DIR) + "/" + name; }

std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

ToolRun RunCommand(const std::vector<std::string>& args, const std::string& dir, Errors errors) {
  ToolRun run;
  std::string command;
  if (!dir.empty()) command = "cd " + Quoted(dir) + " &&";
  for (const std::string& arg : args) {
    if (!command.empty()) command += ' ';
    command += Quoted(arg);
  }
  // Standard error goes to a file of its own, outside `dir`.
  std::string errFile;
  if (errors == Errors::kApart) {
    const std::string pattern = (std::filesystem::temp_directory_path() / "teskmfd_stderr_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
      ADD_FAILURE() << "no file for the standard error of " << command;
      return run;
    }
    ::close(fd);
    errFile = name.data();
    command += " 2>" + Quoted(errFile);
  } else {
    command += " 2>&1";
  }
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
  } else {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.console.append(buffer, got);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (!errFile.empty()) {
    std::ifstream in(errFile, std::ios::binary);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove(errFile, ec);
  }
  return run;
}

int StartCommand(const std::vector<std::string>& args, const std::string& dir) {
  if (args.empty()) return -1;
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  for (const int fd : {1, 2}) ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitCommand(int pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace teskmfd::test_support
