// regtool: reads and edits the settings store from the command line. It is
// how a user, or a script, sets values that no tool writes (the host's
// add-in list, an add-in's "Dll" and "Help"). Values are printed and taken
// as the bytes they are, without any conversion.
#include "registry/Registry.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// These become the process exit status, and the end of kUsageText lists the same numbers for
// scripts, so the two must change together.
enum ExitCode { kOk = 0, kNotFound = 1, kUsage = 2, kStoreError = 3 };

const char kUsageText[] = "Usage: regtool COMMAND ARGUMENTS\n"
                          "Reads and edits the settings store.\n"
                          "\n"
                          "Commands:\n"
                          "  get KEY NAME          print the value NAME of KEY\n"
                          "  set KEY NAME VALUE    set the value NAME of KEY to VALUE (creates KEY)\n"
                          "  delete KEY NAME       delete the value NAME of KEY\n"
                          "  list KEY              print the values of KEY as NAME=VALUE lines,\n"
                          "                        in the order they were created\n"
                          "  create-key KEY        create KEY and the keys above it\n"
                          "  delete-key KEY        delete KEY with all its sub-keys and values\n"
                          "  keys KEY              print the names of the sub-keys of KEY\n"
                          "  --help                show this text\n"
                          "\n"
                          "KEY is a path below the current user's root, its parts separated by\n"
                          "backslashes, e.g. 'Software\\Zorv\\Quorvane'. Key and value names ignore\n"
                          "case. NAME '' is the key's default value.\n"
                          "\n"
                          "The store is the file named by QV_REGISTRY_FILE, else\n"
                          "$XDG_CONFIG_HOME/quorvane/registry.db (~/.config when XDG_CONFIG_HOME is\n"
                          "not set).\n"
                          "\n"
                          "Exit status: 0 done, 1 key or value not found, 2 wrong usage,\n"
                          "3 the store could not be read or written.\n";

// Messages go to stderr, so stdout carries only requested output. Returning the code lets a caller
// report and leave in one statement.
int Usage(const std::string& error) {
    std::cerr << "regtool: " << error << "\nTry 'regtool --help'.\n";
    return kUsage;
}

int NotFound(const std::string& what) {
    std::cerr << "regtool: " << what << "\n";
    return kNotFound;
}

// args counts what follows the command name, not the name itself.
struct Command {
    const char* name;
    size_t args;
};

// Each name needs a matching branch in Run: without one, the command would pass the checks in
// main, do nothing and exit with 0. The count must cover the highest index that branch reads from
// a.
const Command kCommands[] = {{"get", 2},        {"set", 3},        {"delete", 2}, {"list", 1},
                             {"create-key", 1}, {"delete-key", 1}, {"keys", 1}};

// Expects a command from kCommands and exactly its number of arguments, since a is indexed without
// a check. An ERegistryError is left to pass through to main.
int Run(const std::string& cmd, const std::vector<std::string>& a) {
    TRegistryStore store;
    if (cmd == "get") {
        auto v = store.GetValue(a[0], a[1]);
        if (!v) {
            // The failed lookup does not say which part was missing, so the key is looked up only
            // now, to choose the message. Both cases exit with 1.
            if (!store.KeyExists(a[0])) return NotFound("key \"" + a[0] + "\" not found");
            return NotFound("value \"" + a[1] + "\" not found in key \"" + a[0] + "\"");
        }
        std::cout << *v << '\n';
    } else if (cmd == "set") {
        store.SetValue(a[0], a[1], a[2]);
    } else if (cmd == "delete") {
        if (!store.DeleteValue(a[0], a[1])) {
            if (!store.KeyExists(a[0])) return NotFound("key \"" + a[0] + "\" not found");
            return NotFound("value \"" + a[1] + "\" not found in key \"" + a[0] + "\"");
        }
    } else if (cmd == "list") {
        // Asking first tells a missing key, which exits with 1, from a key without values, which
        // prints nothing and exits with 0.
        if (!store.KeyExists(a[0])) return NotFound("key \"" + a[0] + "\" not found");
        for (auto& [name, value] : store.Values(a[0])) std::cout << name << '=' << value << '\n';
    } else if (cmd == "create-key") {
        store.CreateKey(a[0]);
    } else if (cmd == "delete-key") {
        if (!store.DeleteKey(a[0])) return NotFound("key \"" + a[0] + "\" not found");
    } else if (cmd == "keys") {
        if (!store.KeyExists(a[0])) return NotFound("key \"" + a[0] + "\" not found");
        for (auto& name : store.SubKeys(a[0])) std::cout << name << '\n';
    }
    // Output may still sit in the buffer. Flushing brings out a write error, such as a full disk,
    // while the exit status can still report it.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "regtool: cannot write the output\n";
        return kStoreError;
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no command given");
    std::string cmd = argv[1];
    // Handled before the table lookup, so help needs no entry there and is shown without
    // constructing the store.
    if (cmd == "--help" || cmd == "-h") {
        std::cout << kUsageText;
        return kOk;
    }
    const Command* found = nullptr;
    for (const auto& c : kCommands)
        if (cmd == c.name) found = &c;
    if (!found) return Usage("unknown command '" + cmd + "'");
    // With argc == 2 both pointers are equal and the list is empty: "regtool list" is then refused
    // below with "takes 1 argument, got 0".
    std::vector<std::string> args(argv + 2, argv + argc);
    if (args.size() != found->args)
        return Usage("'" + cmd + "' takes " + std::to_string(found->args) + " argument" +
                     (found->args == 1 ? "" : "s") + ", got " + std::to_string(args.size()));
    // Run constructs the store itself, so an ERegistryError from opening it ends here too, as
    // status 3.
    try {
        return Run(cmd, args);
    } catch (const ERegistryError& e) {
        std::cerr << "regtool: " << e.what() << '\n';
        return kStoreError;
    }
}
