// The record control's requests: a timeline request and a context request,
// raised by its stand-in as the control raises them, reach the recorder and
// their answers come back to the control.

#include <gtest/gtest.h>

#include "FlowSupport.h"
#include "platform/controls/RavelRecordCtl.h"
#include "support/TestEnv.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

// A reply of the folder as the control receives it.
QString RecorderReply(int code)
{
    // The code picks the file, so 2644 reads "/2644.xml" under the replies folder. A file that
    // cannot be opened gives a null string and raises no failure here.
    QFile file(QStringLiteral(FLOWS_REPLIES_DIR "/%1.xml").arg(code));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ControlRequestFlows : public FlowTest {};

TEST_F(ControlRequestFlows, TheRecordControlsTimelineAndContextRequestsComeBackAnswered)
{
    WriteConnectedInstallation();
    // A failed ASSERT inside the lambda leaves only the lambda, so the check of the run's code at
    // the end still takes place.
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        // The recording mode shows the record control's timeline.
        program.Press(QKeySequence(Qt::CTRL | Qt::Key_R));
        const auto record = program.Record();
        ASSERT_TRUE(record);
        // Calls made while the mode opened are dropped, so a SetTimelineXML found below was made
        // after this point.
        record->ClearCalls();
        const QString context = kFrontDoorEventAddress;

        // The first argument comes back in the command as id="0x51", and the second as the text of
        // its context element.
        const platform::FireResult timeline = record->Raise(
            DISPID_RECORD_TIMELINE_REQUEST, {platform::Variant(0x51), platform::Variant(context), platform::Variant(0)});
        EXPECT_EQ(timeline.sinks, 1);
        EXPECT_EQ(timeline.value.ToInt32(), std::optional<std::int32_t>(0)) << "the view took the request";
        // This has to be an ASSERT: back() on an empty list of commands would be undefined.
        ASSERT_TRUE(Recorder().WaitForCommands(2644, 1)) << LogLinesWith(QStringLiteral("timeline"));
        EXPECT_EQ(Recorder().Commands(2644).back().text,
                  QStringLiteral("<timeline id=\"0x51\"><context>192.168.10.21:2220:1</context></timeline>"));
        const QString periods = RecorderReply(2644);
        // The answer arrives some time after the command, so the calls are polled. One call with
        // exactly the file's text is enough, and other calls around it do no harm.
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (const StandInCall& call : CallsNamed(record.Get(), QStringLiteral("SetTimelineXML")))
                    if (call.Text(0) == periods)
                        return true;
                return false;
            },
            kStateWait))
            << "the recorder's periods reached the record control";

        const platform::FireResult asked =
            record->Raise(DISPID_RECORD_CONTEXT_REQUEST, {platform::Variant(context)});
        EXPECT_EQ(asked.sinks, 1);
        EXPECT_EQ(asked.value.ToInt32(), std::optional<std::int32_t>(0)) << "the view took the request";
        const QString request = QStringLiteral("<server><context>192.168.10.21:2220:1</context></server>");
        // One raised event leads to two commands, and both carry the same request text.
        for (int command : {2625, 2626}) {
            ASSERT_TRUE(Recorder().WaitForCommands(command, 1)) << command;
            EXPECT_EQ(Recorder().Commands(command).back().text, request) << command;
        }
        EXPECT_TRUE(WaitUntil(
            [&] {
                // Both answers must come in one call, 2625's as argument 0 and 2626's as argument
                // 1. Two calls with one answer each would not pass.
                for (const StandInCall& call : CallsNamed(record.Get(), QStringLiteral("SetContextAnswers")))
                    if (call.Text(0) == RecorderReply(2625) && call.Text(1) == RecorderReply(2626))
                        return true;
                return false;
            },
            kStateWait))
            << "both answers reached the record control";
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace flows
