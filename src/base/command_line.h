// command_line.h -- what the command lines of quvine's programs (qvcc, qvpack,
// quvine-headless) share: one parse step with CLI11 that prints help and
// errors the same way in each and never lets a CLI11 exception escape, and
// the check of number values.
// Header-only; a program that includes it links deps::cli11.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

namespace base {

// Returned by ParseCommandLine when the program goes on to run.
constexpr int kCommandLineOk = -1;

// A whole decimal number from `min` to `max`, digits only: no sign, no base
// prefix. Leading zeros are dropped, so CLI11 (which reads "010" as octal)
// gets the plain decimal number.
inline CLI::Validator WholeNumber(uint64_t min, uint64_t max) {
    return CLI::Validator(
        [min, max](std::string& v) -> std::string {
            if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos)
                return "'" + v + "' is not a whole number";
            size_t first = v.find_first_not_of('0');
            v = first == std::string::npos ? "0" : v.substr(first);
            uint64_t n = 0;
            bool over = false;
            for (char c : v) {
                uint64_t digit = uint64_t(c - '0');
                if (n > (UINT64_MAX - digit) / 10) over = true;
                n = n * 10 + digit;
            }
            if (over || n < min || n > max) {
                if (max == UINT64_MAX) return v + " is too large";
                return v + " is not from " + std::to_string(min) + " to " + std::to_string(max);
            }
            return {};
        },
        "");
}

namespace command_line_detail {

// CLI11's words for a failed parse, said plainly where they are obscure.
inline std::string Reason(const CLI::App& app, const CLI::ParseError& e, int argc, const char* const* argv) {
    std::string what = e.what();
    // "--out: 1 required OUT_DIR missing": an option given without its value.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        size_t colon = what.find(": 1 required ");
        if (colon != std::string::npos && what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0) {
            size_t type = colon + 13;
            return what.substr(0, colon) + " needs a value (" + what.substr(type, what.size() - 8 - type) + ")";
        }
    }
    // No command, or a word that names none.
    if (dynamic_cast<const CLI::RequiredError*>(&e) && app.get_subcommands().empty() &&
        app.get_require_subcommand_min() > 0) {
        std::string names;
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            names += (names.empty() ? "" : ", ") + sub->get_name();
        if (argc > 1 && argv[1][0] == '-') return std::string("unknown option ") + argv[1];
        if (argc > 1) return std::string("unknown command '") + argv[1] + "' (the commands: " + names + ")";
        return "a command is needed: " + names;
    }
    return what;
}

// Options are spelled "--name" and "-n" on every system. CLI11 built for
// Windows would also take "/name", and so misread every absolute path of a
// Unix-style file system (the programs run under wine too) as an option.
inline void UnixStyleOnly(CLI::App& app) {
    app.allow_windows_style_options(false);
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) UnixStyleOnly(*sub);
}

}  // namespace command_line_detail

// Parses argv[1..argc) into `app` (whose name is the program's name).
// Returns kCommandLineOk when the program is to run; otherwise the code to
// exit with: 0 after --help (the help of the command given, on standard
// output), `usageError` after a command line that does not parse (the reason
// and a pointer to the right --help on standard error). A program that needs
// a command and gets no argument at all prints its help on standard error.
inline int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, int usageError) {
    command_line_detail::UnixStyleOnly(app);
    try {
        app.parse(argc, argv);
        return kCommandLineOk;
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        if (argc <= 1 && app.get_require_subcommand_min() > 0) {
            std::fputs(app.help().c_str(), stderr);
            return usageError;
        }
        std::string command = app.get_name();
        for (const CLI::App* sub = &app; !sub->get_subcommands().empty();) {
            sub = sub->get_subcommands().front();
            command += " " + sub->get_name();
        }
        std::fprintf(stderr, "%s: %s\nRun '%s --help' for more information.\n", app.get_name().c_str(),
                     command_line_detail::Reason(app, e, argc, argv).c_str(), command.c_str());
        return usageError;
    }
}

}  // namespace base
