#pragma once
#include <string>

// The usage line the program writes after a wrong command line, with its line
// feed: written out here in full, so that a change to it shows in every test
// that reads it.
inline const std::string usage_line =
    "Usage: q7est [--help | --version | batch [--format csv|jsonl] [--delimiter CHAR] [--max-line BYTES]"
    " [--input-format csv|jsonl]"
    " [--column ROLE=NAME]... [--decimal-comma] [--extrapolate] [-o FILE] [-j N] [FILE]"
    " | basin [OPTIONS] | gage [OPTIONS] FILE | ranges [--format csv|jsonl] | serve [OPTIONS]]\n";
