// The `pendra` command line: verbs over the engines, files in, files or JSON out.
// Exit codes: 0 success, 1 failure (the engine's sentence on stderr), 2 wrong usage.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vaxo_core/base/result.h"

namespace cli {

using Args = std::vector<std::string>;

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

struct Verb {
    const char* name;
    const char* usage;  // arguments after the verb, for the usage text
    int (*run)(const Args& args);
};

int verb_new(const Args& args);
int verb_convert(const Args& args);
int verb_info(const Args& args);
int verb_pdf(const Args& args);
int verb_dump(const Args& args);
int verb_recalc(const Args& args);

// Workbooks (verb_sheets.cpp): the XLSX family through SheetBook.
int sheets_new(const std::string& out);
int sheets_convert(const std::string& in, const std::string& out);
int sheets_dump(const std::string& in);
vaxo_core::Result<nlohmann::json> sheets_info(const vaxo_core::Bytes& bytes);

// Prints "pendra: <sentence>" on stderr and answers kFailed.
int failed(std::string_view sentence);
// Prints the verb's usage on stderr and answers kUsage.
int usage(std::string_view verb);

vaxo_core::Result<vaxo_core::Bytes> read_file(const std::string& path);
// Writes through a temporary file in the same folder and a rename, so a
// failed write never leaves half a file where the old one was.
vaxo_core::Status write_file(const std::string& path, const vaxo_core::Bytes& bytes);

// The lower-cased text after the last "." of the file name, or empty.
std::string extension_of(std::string_view path);

// JSON on stdout: keys sorted, numbers in shortest form, one line.
void print_json(const nlohmann::json& value);

}  // namespace cli
