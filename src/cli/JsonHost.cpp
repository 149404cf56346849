/*
 * Turns each upload host call into one JSON object on its own line. The methods build the object
 * as text and hand it to Emit, which adds the target's name on a shared output and decides when to
 * flush. Text that may need escaping goes through AppendJsonString, while fixed names are put in
 * directly.
 */
#include "cli/JsonHost.h"

#include "cli/CancelNotice.h"
#include "cli/ExitCode.h"
#include "cli/JsonText.h"

#include <string_view>

namespace quelvar::cli {

namespace {

using namespace std::chrono_literals;

constexpr auto kPositionFlushInterval = 50ms;

std::string StepObject(UploadStep step, StepState state) {
    std::string object = R"({"event":"step","step":)";
    AppendJsonString(object, StepLabel(step));
    object += R"(,"state":")";
    // The state's name goes between the quotes unescaped, so it must hold no character that JSON
    // escapes.
    object += StepStateName(state);
    object += "\"}";
    return object;
}

std::string ProgressValueObject(const char* op, std::size_t value) {
    return std::string(R"({"event":"progress","op":")") + op + R"(","value":)" +
           std::to_string(value) + "}";
}

} // namespace

JsonHost::JsonHost(UploadTarget target, SharedOutput& out, const std::string& targetName)
    : ConsoleHostBase(std::move(target)), m_out(out.File()), m_shared(&out),
      m_targetMember(R"(,"target":)") {
    // Built once for all lines: the name M1 gives ,"target":"M1" with its leading comma, ready to
    // insert into an object.
    AppendJsonString(m_targetMember, targetName);
}

void JsonHost::Result(const std::optional<UploadOutcome>& outcome) {
    std::string object = R"({"event":"result","code":)";
    object += std::to_string(UploadExitCode(outcome));
    if (outcome && outcome->cancelledStep) {
        object += R"(,"step":)";
        AppendJsonString(object, StepLabel(*outcome->cancelledStep));
        object += R"(,"cancelled":)";
        AppendJsonString(object, CancelledModuleState(*outcome));
    }
    if (outcome && outcome->failedStep) {
        object += R"(,"step":)";
        AppendJsonString(object, StepLabel(*outcome->failedStep));
        // Reply, cause and errno are each left out when there is nothing to tell, so a reader must
        // treat them as optional.
        if (outcome->reply) {
            object += R"(,"reply":)";
            AppendJsonString(object, ReplyName(*outcome->reply));
        }
        if (outcome->cause.kind != CauseKind::None) {
            object += R"(,"cause":)";
            AppendJsonString(object, CauseKindName(outcome->cause.kind));
        }
        if (outcome->cause.error != 0)
            object += R"(,"errno":)" + std::to_string(outcome->cause.error);
    }
    // Last, so that the members scripts matched before it came stay where they were.
    if (outcome && outcome->format) {
        object += R"(,"format":")";
        object += FirmwareFormatKey(*outcome->format);
        object += '"';
    }
    Emit(object + "}");
}

void JsonHost::LockWindow() {
    // Every icon pending, in the order the window's lock sets them.
    for (const UploadStep step : kStepsInLockOrder)
        Emit(StepObject(step, STEP_PENDING));
    // Comes after the pending steps, so a reader that sees it already has every step's starting
    // state.
    Emit(R"({"event":"lock"})");
}

void JsonHost::SetStepIcon(UploadStep step, StepState state) {
    Emit(StepObject(step, state));
}

void JsonHost::SetStatusText(const std::string& text) {
    std::string object = R"({"event":"status","text":)";
    AppendJsonString(object, text);
    Emit(object + "}");
}

void JsonHost::SetProgressRange(std::size_t maximum) {
    Emit(ProgressValueObject("range", maximum));
}

void JsonHost::SetProgressPos(std::size_t position) {
    // The one deferrable event, as positions can come very often.
    Emit(ProgressValueObject("pos", position), true);
}

void JsonHost::OnLogLine(const std::string& line, std::size_t stampLength) {
    std::string object = R"({"event":"log","line":)";
    AppendJsonString(object, line);
    object += R"(,"text":)";
    // The stamp's length must not exceed the line's, or substr throws.
    AppendJsonString(object, std::string_view(line).substr(stampLength));
    Emit(object + "}");
}

void JsonHost::PrintMessage(const std::string& text, const std::string& caption, MessageKind kind) {
    std::string object = R"({"event":"message","kind":")";
    object += MessageKindName(kind);
    object += R"(","caption":)";
    AppendJsonString(object, caption);
    object += R"(,"text":)";
    AppendJsonString(object, text);
    Emit(object + "}");
}

void JsonHost::Emit(const std::string& object, bool deferrable) {
    const auto now = std::chrono::steady_clock::now();
    // Any flush restarts the interval. If positions come 20, 40 and 60 ms after one, the first two
    // may wait in the buffer and the third takes them out with it.
    const bool flush = !deferrable || now - m_lastFlush >= kPositionFlushInterval;
    if (flush)
        m_lastFlush = now;
    if (m_shared != nullptr) {
        // Every object starts with its "event" member: the target follows it.
        const std::size_t eventEnd = object.find('"', object.find(':') + 2) + 1;
        std::string line;
        line.reserve(object.size() + m_targetMember.size() + 1);
        line.append(object, 0, eventEnd);
        line += m_targetMember;
        line.append(object, eventEnd);
        line += '\n';
        // The line end is already in the text, so object and line end go out in a single call.
        m_shared->Write(line, flush);
        return;
    }
    std::fwrite(object.data(), 1, object.size(), m_out);
    std::fputc('\n', m_out);
    if (flush)
        std::fflush(m_out);
}

} // namespace quelvar::cli
