// Decodes a token text back into the bytes it was made from, for checking big outputs:
// tavrel-token-decode TOKEN_TEXT > BYTES. Says on stderr how many characters it read and
// how many bytes they made; exits 1 when the text is not one the run scan can produce.
#include "token_codec.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: tavrel-token-decode TOKEN_TEXT > BYTES\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << argv[1] << '\n';
        return 1;
    }
    tavrel::test::PlainTokenDecoder decoder;
    std::vector<char> block(std::size_t{1} << 22);
    std::string bytes;
    std::int64_t written = 0;
    bool ok = true;
    while (ok && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        bytes.clear();
        ok = decoder.Feed(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())), bytes);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        written += static_cast<std::int64_t>(bytes.size());
    }
    bytes.clear();
    ok = ok && decoder.Finish(bytes);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    written += static_cast<std::int64_t>(bytes.size());
    std::cerr << "characters: " << decoder.CharactersRead() << "\nbytes: " << written << '\n';
    if (!ok) {
        std::cerr << "not a token text\n";
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
