/*
 * Measures an input's token text without opening an output. Standard input is read once to its
 * end, which is when its size is known; a file is sized first, and checked for changes after the
 * pass. Both paths fill the same measurement, and the bit length and saving are derived from it
 * before the view gets it.
 */
#include "measure.h"

#include "commands/command_frame.h"
#include "commands/command_pulse.h"

#include "commands/saving.h"
#include "commands/token_length_pass.h"
#include "files/input_file.h"
#include "files/sequential_input.h"
#include "format/bit_text.h"

namespace tavrel {

bool Measure(const CommandRequest& request, MeasureView& view)
{
    return RunCommand(request, view, [&request, &view] {
        Pulse pulse(view, request.cancel);
        Measurement measurement;
        if (request.input.standard) {
            pulse.Enter(Phase::Measure, -1);
            const StreamLengths lengths = MeasureStream(SequentialInput(SequentialInput::StandardInputTag{}), pulse);
            measurement.size = lengths.size;
            measurement.tokenLength = lengths.tokenLength;
        } else {
            // Measuring only reads: other readers, a backup or a second measure, may go on.
            const InputFile input(request.input.path, InputFile::Lock::Shared);
            measurement.size = MeasurableSize(input);
            pulse.Enter(Phase::Measure, measurement.size);
            measurement.tokenLength = MeasureTokenText(input, measurement.size, pulse, Threads::One);
            input.CheckUnchanged();
        }
        pulse.Over();
        // The product fits in 64 bits, as both paths throw for a size above the int64 maximum
        // divided by 27.
        measurement.bitLength = static_cast<std::int64_t>(kGroupLength) * measurement.size;
        measurement.saving = Saving(measurement.bitLength, measurement.tokenLength);
        view.ShowMeasurement(measurement);
    });
}

}  // namespace tavrel
