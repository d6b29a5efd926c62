#include "platform/devices/print_device.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vortel::devices {
namespace {

using testing::TempDir;

// A print command for the tests: a script that copies its standard input to the file
// named by its argument.
std::string write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  // The script is started directly by its path, so it needs both the interpreter line and the
  // execute permission set below.
  dir.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(dir.file(name).c_str(), 0755);
  return dir.file(name);
}

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  // Keeps the name as a pointer, so the string must outlive this object. The old value is copied
  // before setenv(), which may invalidate what getenv() returned.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was unset before is removed again, not left set to an empty value.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PrintSetting, NamesTheDevice) {
  const struct {
    std::string_view setting, name;
  } cases[] = {
      {"", "printer.txt"},
      {"   ", "printer.txt"},
      {"/dev/usb/lp0", "/dev/usb/lp0"},
      {"|lp -d office", "|lp -d office"},
      {"| lp  -o 'page-left=36' ", "|lp -o page-left=36"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // A command's name is rebuilt from its words, joined by single blanks with the quotes gone.
    EXPECT_EQ(print_device_for(c.setting)->name(), c.name);
  }
  // No command, or a quote left open: a device that is never ready and takes no job.
  for (std::string_view broken : {"|", "|  ", "|lp -d 'office"}) {
    SCOPED_TRACE(broken);
    auto device = print_device_for(broken);
    EXPECT_FALSE(device->ready());
    EXPECT_FALSE(device->deliver("x").ok());
  }

  ScopedEnv setting(kPrinterSetting, "|lp");
  EXPECT_EQ(print_device_from_env()->name(), "|lp");
}

TEST(PrintSetting, SplitsACommandLineIntoWords) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(split_command("lp -d office"), (Words{"lp", "-d", "office"}));
  // Quotes group characters but don't end a word, so x''y stays one word, while a quoted pair
  // standing alone is a word of its own. Inside double quotes a single quote is an ordinary
  // character.
  EXPECT_EQ(split_command(" cat\t'a b' \"c'd\" x''y ''"), (Words{"cat", "a b", "c'd", "xy", ""}));
  EXPECT_EQ(split_command("lp $HOME;rm *"), (Words{"lp", "$HOME;rm", "*"}));
  EXPECT_EQ(split_command(""), Words{});
  EXPECT_EQ(split_command("lp 'open"), std::nullopt);
}

TEST(FilePrinter, AppendsEachJobAndTestsReadinessWithoutCreating) {
  TempDir dir;
  FilePrintDevice printer(dir.file("printer.txt"));
  EXPECT_TRUE(printer.ready());
  EXPECT_FALSE(dir.exists("printer.txt"));  // the ready test creates nothing

  ASSERT_TRUE(printer.deliver("page one\r\n\f").ok());
  // The length is passed because the job holds a zero byte, which would end a plain C string. The
  // 11 bytes of the first job and these 4 make the 15 expected.
  ASSERT_TRUE(printer.deliver(std::string("\xc9\xcd\x00\x1a", 4)).ok());
  EXPECT_EQ(dir.read("printer.txt"), std::string("page one\r\n\f\xc9\xcd\x00\x1a", 15));
  EXPECT_TRUE(printer.ready());
}

TEST(FilePrinter, NotReadyWhereItCannotBeWritten) {
  TempDir dir;
  dir.write("locked.txt", "old");
  ::chmod(dir.file("locked.txt").c_str(), 0444);
  const bool root = ::geteuid() == 0;  // root writes read-only files anyway
  for (const std::string& path :
       {dir.file("missing/printer.txt"), dir.path(), dir.file("locked.txt"), std::string()}) {
    if (root && path == dir.file("locked.txt")) continue;
    SCOPED_TRACE(path);
    FilePrintDevice printer(path);
    EXPECT_FALSE(printer.ready());
    EXPECT_FALSE(printer.deliver("job").ok());
  }
  // A refused job must leave the existing contents alone.
  EXPECT_EQ(dir.read("locked.txt"), "old");
}

TEST(CommandPrinter, HandsTheJobToTheProgramWithoutAShell) {
  TempDir dir;
  const std::string script = write_script(dir, "print.sh", "exec /bin/cat > \"$1\"");
  // Words a shell would act on reach the program as they are.
  const std::string out = dir.file("out $(touch pwned);.txt");
  // The single quotes keep the output path, blanks included, as one argument.
  auto printer = print_device_for("|" + script + " '" + out + "'");
  EXPECT_TRUE(printer->ready());

  // The device has to keep writing while the program reads, or a job of this size would block.
  std::string job(300000, 'x');  // more than a pipe holds at once
  job += "\r\n\f\xb3";
  ASSERT_TRUE(printer->deliver(job).ok()) << printer->deliver(job).error().describe();
  EXPECT_EQ(dir.read("out $(touch pwned);.txt").size(), job.size());
  EXPECT_FALSE(dir.exists("pwned"));
}

TEST(CommandPrinter, FindsTheProgramOnPath) {
  TempDir dir;
  // cat is named by its full path because PATH is replaced below and no longer leads to it.
  write_script(dir, "vortel-test-print", "exec /bin/cat > \"$1\"");
  // Gets no execute permission, so it must be passed over and reported like a name that doesn't
  // exist.
  dir.write("not-runnable", "#!/bin/sh\n");
  // The first directory doesn't exist, so the search has to go on to the second.
  ScopedEnv path("PATH", "/nonexistent:" + dir.path());

  CommandPrintDevice printer({"vortel-test-print", dir.file("out.txt")});
  EXPECT_TRUE(printer.ready());
  ASSERT_TRUE(printer.deliver("on path").ok());
  EXPECT_EQ(dir.read("out.txt"), "on path");

  for (const char* missing : {"not-runnable", "vortel-no-such-print-command"}) {
    SCOPED_TRACE(missing);
    CommandPrintDevice absent({missing});
    EXPECT_FALSE(absent.ready());
    EXPECT_EQ(absent.deliver("job").error().code, ErrorCode::kNotFound);
  }
}

TEST(CommandPrinter, ReportsACommandThatFails) {
  TempDir dir;
  // The first two rows run the same script to check two parts of one message: the exit status and
  // the text the command wrote to standard error.
  const struct {
    std::string body, message;
  } cases[] = {
      {"echo 'printer on fire' >&2; exit 3", "(exit status 3)"},
      {"echo 'printer on fire' >&2; exit 3", ": printer on fire"},
      // Exits at once without reading: the job was not printed, and the desk survives
      // the broken pipe.
      {"exit 0", "job not taken whole"},
      {"kill -9 $$", "(signal 9)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string script = write_script(dir, "fail" + std::to_string(++n) + ".sh", c.body);
    CommandPrintDevice printer({script});
    // One megabyte is more than a pipe normally holds, so a command that exits without reading
    // can't appear to have taken the job.
    const Status delivered = printer.deliver(std::string(1 << 20, 'j'));
    ASSERT_FALSE(delivered.ok());
    EXPECT_NE(delivered.error().message.find(c.message), std::string::npos)
        << delivered.error().message;
  }
}

// A long printout streams: the command is started at the first part and has it before the
// job ends; the pieces arrive whole and in order; a command that fails or stops reading is
// reported when the job ends; a stream dropped unfinished stops its command.
TEST(CommandPrinter, StreamsAJobPartByPart) {
  TempDir dir;
  const std::string script = write_script(dir, "print.sh", "exec /bin/cat > \"$1\"");
  CommandPrintDevice printer({script, dir.file("out.txt")});
  auto stream = printer.open_stream();
  ASSERT_TRUE(stream->write("first part\r\n").ok());
  // The command has the first part while the job is still open.
  bool arrived = false;
  for (int i = 0; i < 500 && !arrived; ++i) {
    arrived = dir.exists("out.txt") && dir.read("out.txt") == "first part\r\n";
    if (!arrived) ::usleep(10000);
  }
  EXPECT_TRUE(arrived);
  const std::string big(300000, 'y');  // more than a pipe holds at once
  ASSERT_TRUE(stream->write(big).ok());
  ASSERT_TRUE(stream->finish().ok());
  EXPECT_EQ(dir.read("out.txt"), "first part\r\n" + big);

  const struct {
    std::string body, message;
  } failing[] = {
      {"cat >/dev/null; echo 'out of paper' >&2; exit 2", "(exit status 2): out of paper"},
      {"exit 0", "job not taken whole"},
  };
  int n = 0;
  for (const auto& c : failing) {
    SCOPED_TRACE(c.body);
    CommandPrintDevice bad({write_script(dir, "bad" + std::to_string(++n) + ".sh", c.body)});
    auto s = bad.open_stream();
    const Status first = s->write(std::string(1 << 20, 'j'));
    const Status done = first.ok() ? s->finish() : first;
    ASSERT_FALSE(done.ok());
    EXPECT_NE(done.error().message.find(c.message), std::string::npos) << done.error().message;
  }

  // Dropped unfinished: the command is stopped, not waited for to the end, even one that
  // will not stop when asked.
  for (const char* body : {"exec sleep 30", "trap '' TERM; exec sleep 30"}) {
    SCOPED_TRACE(body);
    CommandPrintDevice slow({write_script(dir, "slow.sh", body)});
    auto s = slow.open_stream();
    ASSERT_TRUE(s->write("x").ok());
    ::usleep(100000);  // the script has set its trap
    const auto start = std::chrono::steady_clock::now();
    s.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace vortel::devices

namespace vortel::devices {
namespace {

using testing::TempDir;

// A command that ends only when killed leaves no process behind: its id is written first.
bool process_gone(const TempDir& dir) {
  const std::string text = dir.read("pid");
  if (text.empty()) return false;
  const pid_t pid = std::stoi(text);
  // Reaped: no such process (a zombie would still answer).
  return ::kill(pid, 0) != 0;
}

TEST(CommandPrinter, AHangingCommandIsEndedWithinItsBoundOrAtEsc) {
  TempDir dir;
  const struct {
    const char* name;
    std::string body;
    bool esc;
    const char* message;
  } kCases[] = {
      // Reads nothing: the job never goes in.
      {"takes nothing", "echo $$ > '" + dir.file("pid") + "'; exec sleep 600", false,
       "takes nothing (timed out)"},
      // Reads the job, then never ends.
      {"never finishes", "echo $$ > '" + dir.file("pid") + "'; cat > /dev/null; exec sleep 600",
       false, "does not finish (timed out)"},
      {"Esc while it takes nothing", "echo $$ > '" + dir.file("pid") + "'; exec sleep 600", true,
       "printing stopped"},
      {"Esc while it runs on", "echo $$ > '" + dir.file("pid") + "'; cat > /dev/null; exec sleep 600",
       true, "printing stopped"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string script = write_script(dir, "hang" + std::to_string(++n) + ".sh", c.body);
    CommandPrintDevice printer({script});
    printer.set_wait_bound(c.esc ? 600 : 0.5);
    int asked = 0;
    printer.set_interrupt([&] { return c.esc && ++asked > 3; });
    const Status delivered = printer.deliver(std::string(1 << 20, 'j'));
    ASSERT_FALSE(delivered.ok());
    EXPECT_NE(delivered.error().message.find(c.message), std::string::npos)
        << delivered.error().message;
    EXPECT_EQ(printer.stopped(), c.esc);
    EXPECT_TRUE(process_gone(dir));
    dir.write("pid", "");

    // The same job passed on in parts, as a listing passes it while it prints.
    asked = 0;
    auto stream = printer.open_stream();
    const Status part = stream->write(std::string(1 << 20, 'j'));
    const Status streamed = part.ok() ? stream->finish() : part;
    ASSERT_FALSE(streamed.ok());
    EXPECT_NE(streamed.error().message.find(c.message), std::string::npos)
        << streamed.error().message;
    EXPECT_EQ(printer.stopped(), c.esc);
    EXPECT_TRUE(process_gone(dir));
    dir.write("pid", "");
  }
}

TEST(PrintEncoding, ACommandGetsUtf8AndADeviceCodePage437UnlessTheSettingSaysOtherwise) {
  TempDir dir;
  // "Zoë", a box corner, a form feed and an escape sequence, as the desk prints them.
  const std::string job = "Zo\x89 \xDA\x1B" "E\f";
  const std::string file = dir.file("out.prn");
  const struct {
    std::string setting, encoding, printed;
  } kCases[] = {
      {file, "", job},
      {"|tee -a '" + file + "'", "", "Zoë ┌\x1B" "E\f"},
      {file, "UTF-8", "Zoë ┌\x1B" "E\f"},
      {"|tee -a '" + file + "'", "437", job},
      // No box corners in 1252: a question mark stands in.
      {file, "1252", "Zo\xEB ?\x1B" "E\f"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting + " " + c.encoding);
    dir.write("out.prn", "");
    ASSERT_TRUE(print_device_for(c.setting, c.encoding)->deliver(
        encode_job(job, print_device_for(c.setting, c.encoding)->encoding())));
    EXPECT_EQ(dir.read("out.prn"), c.printed);
  }
}

}  // namespace
}  // namespace vortel::devices

namespace vortel::devices {
namespace {

TEST(FilePrinter, ADeviceThatTakesNothingIsAFaultWithinItsBoundOrStoppedAtEsc) {
  testing::TempDir dir;
  const std::string fifo = dir.file("lp0");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that never reads: the device is there, and its buffer fills.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "bound");
    FilePrintDevice printer(fifo);
    printer.set_wait_bound(esc ? 600 : 0.3);
    printer.set_interrupt([esc] { return esc; });
    const Status delivered = printer.deliver(std::string(1 << 20, 'j'));
    ASSERT_FALSE(delivered.ok());
    EXPECT_NE(delivered.error().message.find(esc ? "printing stopped" : "timed out"),
              std::string::npos)
        << delivered.error().message;
    EXPECT_EQ(printer.stopped(), esc);
  }
  ::close(reader);
}

}  // namespace
}  // namespace vortel::devices
