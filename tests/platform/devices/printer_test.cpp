#include "platform/devices/printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devices/captured_print_device.h"

namespace vortel::devices {
namespace {

class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() {
    auto device = std::make_unique<CapturedPrintDevice>();
    captured_ = device.get();
    printer_ = std::make_unique<Printer>(std::move(device));
  }

  // Ends the job and gives every byte the device was handed.
  std::string printed() {
    EXPECT_TRUE(printer_->end_job().ok());
    return captured_->bytes();
  }

  CapturedPrintDevice* captured_ = nullptr;
  std::unique_ptr<Printer> printer_;
};

TEST_F(PrinterTest, PositionedOutputMovesForwardWithLineEndsAndBlanks) {
  printer_->write_at(2, 3, "AB");
  printer_->write_at(2, 7, "C");
  EXPECT_EQ(printer_->row(), 2);
  EXPECT_EQ(printer_->col(), 8);
  printer_->write_at(4, 0, "D");
  printer_->move_to(6, 40);  // moving without text leaves no blanks behind
  EXPECT_EQ(printer_->col(), 40);
  EXPECT_EQ(printed(), "\r\n\r\n   AB  C\r\n\r\nD\r\n\r\n");
}

TEST_F(PrinterTest, RowAboveStartsANewPageEarlierColumnOverprints) {
  printer_->write_at(3, 0, "x");
  printer_->write_at(1, 2, "y");  // above: form feed, then down to row 1 of the new page
  EXPECT_EQ(printer_->row(), 1);
  printer_->write_at(1, 5, "abc");
  printer_->write_at(1, 1, "Z");    // same row, earlier column: carriage return, no page
  printer_->write_at(-3, -1, "n");  // negative means 0: a new page again
  EXPECT_EQ(printed(), "\r\n\r\n\r\nx\r\n\f\r\n  y  abc\r Z\r\n\fn");
}

TEST_F(PrinterTest, FormFeedEndsTheLineAndResetsTheCounters) {
  printer_->write_at(5, 10, "t");
  printer_->form_feed();
  EXPECT_EQ(printer_->row(), 0);
  EXPECT_EQ(printer_->col(), 0);
  printer_->form_feed();  // an empty page: nothing stands on the line
  printer_->write_at(0, 1, "u");
  EXPECT_EQ(printed(), "\r\n\r\n\r\n\r\n\r\n          t\r\n\f\f u");
}

TEST_F(PrinterTest, MarginStartsEveryLineThatCarriesText) {
  printer_->set_margin(4);
  printer_->write_at(1, 0, "abc");
  EXPECT_EQ(printer_->col(), 3);  // counted after the margin
  printer_->new_line();
  printer_->new_line();
  printer_->write("x");
  printer_->new_line();
  // Raw bytes of a letter body: the margin applies to each of its lines too, bytes kept.
  printer_->write_raw("L1\r\n\r\nL2\n\x1a");
  printer_->write_at(9, 2, "z");
  EXPECT_EQ(printed(), "\r\n    abc\r\n\r\n    x\r\n    L1\r\n\r\n    L2\n\x1a\r\n\r\n      z");
  EXPECT_EQ(printer_->row(), 9);

  printer_->set_margin(-2);
  EXPECT_EQ(printer_->margin(), 0);
}

TEST_F(PrinterTest, LineOutputStartsANewLineUnlessItContinuesOne) {
  printer_->new_line();  // ? "one"
  printer_->write("one");
  printer_->write(" two");  // ?? " two"
  printer_->new_line();
  printer_->write("three");
  EXPECT_EQ(printer_->row(), 2);
  EXPECT_EQ(printer_->col(), 5);
  // Raw bytes move the counters as the paper moves.
  printer_->write_raw("\r\n\f");
  EXPECT_EQ(printer_->row(), 0);
  EXPECT_EQ(printed(), "\r\none two\r\nthree\r\n\f");
}

// The query listing page, printed the way the listing drives the printer: the heading by
// positioned output, the records and totals by line output, one form feed at the end.
TEST_F(PrinterTest, QueryListingPageComesOutAsLaidOut) {
  auto centre = [](std::string_view text) { return (132 - static_cast<int>(text.size())) / 2; };
  printer_->write_at(2, 2, "10:00:00");
  printer_->write_at(2, centre("ACME Corp"), "ACME Corp");
  printer_->write_at(3, centre("Query a File"), "Query a File");
  printer_->write_at(4, centre("April 5, 1989"), "April 5, 1989");
  printer_->write_at(5, 10, std::string(122, '-'));
  printer_->new_line();
  for (const char* record : {"Smith       12.50", "Jones        3.25"}) {
    printer_->new_line();
    printer_->write(record);
  }
  printer_->new_line();
  printer_->new_line();
  printer_->new_line();
  printer_->write("     15.75          0          0          0          0");
  printer_->form_feed();

  const std::vector<std::string> lines = {
      "",
      "",
      "  10:00:00" + std::string(61 - 10, ' ') + "ACME Corp",
      std::string(60, ' ') + "Query a File",
      std::string(59, ' ') + "April 5, 1989",
      std::string(10, ' ') + std::string(122, '-'),
      "",
      "Smith       12.50",
      "Jones        3.25",
      "",
      "",
      "     15.75          0          0          0          0",
  };
  std::string page;
  for (const auto& line : lines) page += line + "\r\n";
  page += '\f';
  EXPECT_EQ(printed(), page);
}

TEST_F(PrinterTest, JobsAreHandedOverWholeAndKeptWhenTheDeviceFails) {
  EXPECT_TRUE(printer_->end_job().ok());  // nothing printed: no job
  EXPECT_TRUE(captured_->jobs().empty());

  printer_->write_at(1, 0, "first");
  EXPECT_TRUE(printer_->end_job().ok());
  printer_->write_at(2, 0, "second");  // the counters carry on from the last job
  captured_->set_ready(false);
  EXPECT_FALSE(printer_->ready());
  EXPECT_FALSE(printer_->end_job().ok());
  EXPECT_EQ(printer_->job(), "\r\nsecond");  // kept for a retry
  captured_->set_ready(true);
  EXPECT_TRUE(printer_->end_job().ok());
  EXPECT_EQ(captured_->jobs(), (std::vector<std::string>{"\r\nfirst", "\r\nsecond"}));

  printer_->write_at(3, 0, "dropped");
  printer_->discard_job();
  EXPECT_TRUE(printer_->end_job().ok());
  EXPECT_EQ(captured_->jobs().size(), 2u);
}

// Passing a job on while it prints: the collected bytes go to the device part by part
// and are no longer held; a part the device refuses stays collected for the retry, and
// the job ends with the rest.
TEST_F(PrinterTest, PassingOnHandsOverThePartsAndKeepsARefusedOne) {
  printer_->write_at(0, 0, "one");
  ASSERT_TRUE(printer_->pass_on().ok());
  EXPECT_TRUE(printer_->job().empty());
  printer_->new_line();
  printer_->write("two");
  captured_->set_ready(false);
  EXPECT_FALSE(printer_->pass_on().ok());
  EXPECT_EQ(printer_->job(), "\r\ntwo");
  captured_->set_ready(true);
  ASSERT_TRUE(printer_->pass_on().ok());
  printer_->form_feed();
  ASSERT_TRUE(printer_->end_job().ok());
  EXPECT_EQ(captured_->jobs(), (std::vector<std::string>{"one", "\r\ntwo", "\r\n\f"}));
  EXPECT_TRUE(printer_->end_job().ok());  // the job is over
  EXPECT_EQ(captured_->jobs().size(), 3u);
}

TEST(Printer, UnfinishedJobStillReachesTheDevice) {
  // The device outlives the printer here, so that the test can read it afterwards.
  struct Forward final : PrintDevice {
    explicit Forward(CapturedPrintDevice& to) : to(to) {}
    bool ready() override { return to.ready(); }
    Status deliver(std::string_view job) override { return to.deliver(job); }
    std::string name() const override { return to.name(); }
    CapturedPrintDevice& to;
  };
  CapturedPrintDevice captured;
  {
    Printer printer(std::make_unique<Forward>(captured));
    printer.write("left open");
  }
  EXPECT_EQ(captured.jobs(), std::vector<std::string>{"left open"});
}

}  // namespace
}  // namespace vortel::devices
