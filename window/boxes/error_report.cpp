/*
 * Runs a command and turns what it throws into one engine string, converted for display in a
 * single place at the end.
 */
#include "boxes/error_report.h"

#include "cancel_token.h"
#include "error_texts.h"
#include "platform/engine_text.h"

#include <exception>

namespace tavrel {

std::optional<QString> ErrorReportFor(const std::function<void()>& command)
{
    std::string text;
    try {
        command();
        return std::nullopt;
    } catch (const CommandCancelled&) {
        // A cancelled command ends like a successful one, with no text.
        return std::nullopt;
    } catch (const std::exception& error) {
        text = ErrorBoxText(error);
    } catch (...) {
        text = ErrorReportText("Unknown error");
    }
    return WindowText(text);
}
}  // namespace tavrel
