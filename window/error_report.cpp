/*
 * Runs a command, reduces whatever it throws to one message and shows that in an error box. The
 * handlers go from specific to general: bad_alloc is a std::exception too, and would otherwise be
 * reported by its what() text.
 */
#include "error_report.h"

#include "engine_text.h"
#include "platform_error.h"
#include "run_cancelled.h"

#include <exception>
#include <new>

namespace tavrel {

std::optional<QString> ErrorReportFor(const std::function<void()>& command)
{
    std::string message;
    try {
        command();
        return std::nullopt;
    } catch (const RunCancelled&) {
        // With no text returned, RunReportingErrors opens no box.
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        message = kOutOfMemory;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    return WindowText(ErrorReportText(message));
}

void RunReportingErrors(MessageBoxes& boxes, QWidget* window, const std::function<void()>& command)
{
    if (const std::optional<QString> error = ErrorReportFor(command))
        boxes.ShowError(window, *error, [] {});
}

}  // namespace tavrel
