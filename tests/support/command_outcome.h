#pragma once

#include "error_texts.h"

#include <exception>
#include <string>

namespace tavrel::test {

// Runs a command with its view's request and returns the message of the error it ended with, or ""
// when it ended normally.
template <typename Command, typename View>
std::string ErrorOf(Command&& command, View& view)
{
    try {
        command(view.Request(), view);
    } catch (const std::exception& e) {
        return ErrorMessage(e);
    }
    return "";
}

}  // namespace tavrel::test
