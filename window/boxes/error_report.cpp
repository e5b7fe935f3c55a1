#include "boxes/error_report.h"

#include "platform/engine_text.h"
#include "platform_error.h"
#include "cancel_token.h"

#include <exception>
#include <new>

namespace tavrel {

std::optional<QString> ErrorReportFor(const std::function<void()>& command)
{
    std::string message;
    try {
        command();
        return std::nullopt;
    } catch (const CommandCancelled&) {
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
}  // namespace tavrel
