#include "error_report.h"

#include "engine_text.h"
#include "platform_error.h"
#include "run_cancelled.h"

#include <exception>
#include <new>

namespace tavrel {

void RunReportingErrors(MessageBoxes& boxes, const std::function<void()>& command)
{
    std::string message;
    try {
        command();
        return;
    } catch (const RunCancelled&) {
        return;
    } catch (const std::bad_alloc&) {
        message = kOutOfMemory;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    boxes.ShowError(WindowText(ErrorReportText(message)));
}

}  // namespace tavrel
