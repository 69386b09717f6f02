/*
 * Writes the text of a bash completion script from a program name and its option summaries.
 * BashCompletion sorts the options that take an argument into case branches keyed on the previous
 * word: a fixed word list, file names, or no suggestion at all. After those branches it offers
 * every option name when the current word starts with a dash. FunctionName and SingleQuoted keep
 * the program name and the word lists within shell syntax.
 */
#include "packaging/Completion.h"

#include <vector>

namespace
{
// The function name: bash takes letters, digits and underscores.
std::string FunctionName(std::string_view program)
{
    // The leading underscore plus the mapping of every other character to '_' turn "my-app" into
    // "_my_app". Two different names can map to the same function name.
    std::string name = "_";
    for (const char c : program)
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return name;
}

std::string Join(std::span<const std::string> words, std::string_view separator)
{
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : std::string(separator)) + words[i];
    return text;
}

// In single quotes everything is literal but the quote itself.
std::string SingleQuoted(std::string_view text)
{
    // Each embedded quote closes the string, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
} // namespace

std::string BashCompletion(std::string_view program, std::span<const OptionSummary> options)
{
    const std::string function = FunctionName(program);
    std::vector<std::string> names;
    std::vector<std::string> files;
    std::vector<std::string> free;
    std::string wordCases;
    for (const OptionSummary& option : options)
    {
        // Every option joins the list offered after a dash. Only options that take an argument go
        // on to get a branch for the word that follows them.
        const std::string name = "--" + option.name;
        names.push_back(name);
        if (option.argument.empty())
            continue;
        // An option with fixed values gets its own branch that completes from those words. File
        // options and free options share one branch each, with their names joined by | as
        // alternatives.
        if (option.takesFile)
            files.push_back(name);
        else if (option.values.empty())
            free.push_back(name);
        else
            wordCases += "        " + name + ")\n            COMPREPLY=($(compgen -W " +
                         SingleQuoted(Join(option.values, " ")) + " -- \"$cur\"))\n            return\n            ;;\n";
    }

    std::string script = "# bash completion for " + std::string(program) +
                         ", written at build time from its option list.\n" + function +
                         "()\n{\n    local cur prev words cword split\n    _init_completion -s || return\n\n"
                         "    case $prev in\n" +
                         wordCases;
    if (!files.empty())
        script += "        " + Join(files, "|") + ")\n            _filedir\n            return\n            ;;\n";
    // The branch returns with COMPREPLY empty, so nothing is suggested for a free value such as a
    // number.
    if (!free.empty())
        script += "        " + Join(free, "|") + ")\n            return\n            ;;\n";
    // After the case, option names are offered only when the current word begins with '-'. The
    // function definition and the complete call are joined by &&, so the completion is registered
    // only if the function was defined.
    script += "    esac\n    $split && return\n\n"
              "    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W " +
              SingleQuoted(Join(names, " ")) +
              " -- \"$cur\"))\n"
              "    fi\n} &&\n    complete -F " +
              function + " " + std::string(program) + "\n";
    return script;
}
