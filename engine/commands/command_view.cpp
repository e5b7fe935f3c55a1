/*
 * Maps messages to fixed texts; a value outside the cases gives an empty string.
 */
#include "command_view.h"

namespace tavrel {

const char* MessageText(Message message)
{
    switch (message) {
    case Message::Done:
        return "Done";
    case Message::InputMissing:
        return "Input file does not exist!";
    }
    return "";
}

}  // namespace tavrel
