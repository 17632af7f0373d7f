#include "testcaseregistry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char caseVariable[] = "KV_TEST_CASE";
const char listOption[] = "--test-cases";

std::map<std::string, TestCaseRegistry::Main, std::less<>> &cases()
{
    static std::map<std::string, TestCaseRegistry::Main, std::less<>> all;
    return all;
}

std::string_view baseName(std::string_view path)
{
    if (const auto slash = path.find_last_of('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return path.substr(0, path.find('.'));
}

} // namespace

TestCaseRegistry::Entry::Entry(const char *sourceFile, Main main)
{
    const auto [at, added] = cases().emplace(std::string(baseName(sourceFile)), main);
    if (!added) {
        std::fprintf(stderr, "Two test cases are named %s\n", at->first.c_str());
        std::abort();
    }
}

TestCaseRegistry::Main TestCaseRegistry::find(std::string_view name)
{
    const auto it = cases().find(name);
    return it == cases().end() ? nullptr : it->second;
}

int TestCaseRegistry::run(int argc, char *argv[])
{
    std::vector<char *> args(argv, argv + argc);
    if (args.size() == 2 && std::string_view(args[1]) == listOption) {
        for (const auto &[caseName, main] : cases())
            std::printf("%s\n", caseName.c_str());
        return 0;
    }
    std::string name;
    if (args.size() > 1 && find(args[1])) {
        name = args[1];
        args.erase(args.begin() + 1);
    } else if (const char *inherited = std::getenv(caseVariable); inherited && find(inherited)) {
        name = inherited;
    } else if (cases().size() == 1) {
        name = cases().begin()->first;
    } else {
        std::fprintf(stderr, "Usage: %s <test case> [Qt Test arguments]\n"
                             "       %s %s (lists the test cases)\n", argv[0], argv[0], listOption);
        return 2;
    }
    setenv(caseVariable, name.c_str(), 1);
    std::string program(args[0]);
    const auto slash = program.find_last_of('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + name;
    args[0] = program.data();
    args.push_back(nullptr);
    return find(name)(int(args.size()) - 1, args.data());
}
