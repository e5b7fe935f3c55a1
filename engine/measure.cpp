/*
 * Finds the size and token text length of the view's input on the calling thread, then derives the
 * bit length and saving from them and shows all four. A file's size is known before the pass, so
 * it is checked and sets the progress scale; standard input's is known only at its end, so one
 * pass yields both lengths.
 */
#include "measure.h"

#include "command_frame.h"

#include "files/input_file.h"
#include "files/sequential_input.h"
#include "format/bit_text.h"
#include "measuring.h"
#include "saving.h"

namespace tavrel {

bool Measure(MeasureView& view)
{
    const bool fromStandardInput = view.ReadsStandardInput();
    return RunCommand(view, !fromStandardInput, [&view, fromStandardInput] {
        Measurement measurement;
        if (fromStandardInput) {
            view.EnterPhase(Phase::Measure);
            const StreamLengths lengths = MeasureStream(SequentialInput(SequentialInput::StandardInputTag{}), view);
            measurement.size = lengths.size;
            measurement.tokenLength = lengths.tokenLength;
        } else {
            const std::string path = view.InputPath();
            const InputFile input(path);
            measurement.size = MeasurableSize(input, path);
            // MeasurableSize has to come first: its limit keeps this product within 64 bits. The
            // pass then steps to one short of this maximum.
            view.SetProgressMax(static_cast<std::int64_t>(kGroupLength) * measurement.size);
            view.EnterPhase(Phase::Measure);
            measurement.tokenLength = MeasureTokenText(input, measurement.size, view, Threads::One);
        }
        view.SetProgressPosition(0);
        measurement.bitLength = static_cast<std::int64_t>(kGroupLength) * measurement.size;
        measurement.saving = Saving(measurement.bitLength, measurement.tokenLength);
        view.ShowMeasurement(measurement);
    });
}

}  // namespace tavrel
