#pragma once

#include "sandbox.h"
#include "token_codec.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::test {

enum class Output {
    Absent,     // there is no file at the output path
    Untouched,  // whatever was there before is as it was
    Complete,   // the output holds the whole token text of the bytes rendered
};

// Holds what a command may have done to a folder tree.
struct DiskExpectation {
    std::string output;  // names the output as an entry of the tree, or is empty when it lies elsewhere
    Output after = Output::Absent;
    std::optional<std::string> rendered{};     // holds the bytes the output encodes
    std::vector<std::string> changedByRow{};  // lists the entries the test itself changes or adds
};

// Returns the output path as an entry of the tree at root, or "" when it lies elsewhere (a device).
inline std::string OutputEntry(const std::filesystem::path& root, const std::string& output)
{
    if (output.empty())
        return {};
    const auto relative = (root / output).lexically_normal().lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return {};
    return relative.string();
}

// Lists everything on disk that breaks the expectation: every entry but the output is unchanged, no
// stray entries are left, and the output is as expected. The list is empty when the disk is sound.
inline std::vector<std::string> DiskProblems(const DiskState& before, const DiskState& after,
                                             const DiskExpectation& expected)
{
    std::vector<std::string> problems;
    const std::string& output = expected.output;
    const auto byRow = [&](const std::string& name) {
        return std::find(expected.changedByRow.begin(), expected.changedByRow.end(), name) !=
               expected.changedByRow.end();
    };
    for (const auto& [name, entry] : before) {
        const auto found = after.find(name);
        if (name != output && !byRow(name) && (found == after.end() || !(found->second == entry)))
            problems.push_back("\"" + name + "\" changed");
    }
    for (const auto& [name, entry] : after) {
        if (!before.contains(name) && name != output && !byRow(name))
            problems.push_back("stray \"" + name + "\" left behind");
    }
    for (const auto& name : expected.changedByRow) {
        if (!after.contains(name))
            problems.push_back("the test's own change to \"" + name + "\" never happened");
    }
    if (output.empty())
        return problems;

    const auto found = after.find(output);
    const bool present = found != after.end();
    const std::string whole = expected.rendered ? PlainTokenTextOf(*expected.rendered) : std::string();
    switch (expected.after) {
    case Output::Absent:
        if (present)
            problems.push_back("output left behind");
        break;
    case Output::Untouched:
        if (before.contains(output) ? !present || !(found->second == before.at(output)) : present)
            problems.push_back("output touched");
        break;
    case Output::Complete: {
        if (!expected.rendered) {
            problems.push_back("a complete output is expected, but not of which bytes");
            break;
        }
        if (!present || found->second.type != std::filesystem::file_type::regular) {
            problems.push_back("no output file");
            break;
        }
        if (found->second.bytes != whole)
            problems.push_back("output is not the token text of the bytes rendered");
        PlainTokenDecoder decoder;
        std::string decoded;
        if (!decoder.Feed(found->second.bytes, decoded) || !decoder.Finish(decoded) ||
            decoded != *expected.rendered)
            problems.push_back("output does not decode back into the bytes rendered");
        break;
    }
    }
    return problems;
}

}  // namespace tavrel::test
