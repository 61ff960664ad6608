// Linked into every test program: before main runs, the program and every
// process it starts get a home of their own, and Qt's standard paths point at
// their test locations. No test reads or writes an operator's settings or files.

#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class Isolation
{
public:
    Isolation()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvt-test-home-XXXXXX";
        if (!::mkdtemp(name.data())) {
            std::perror("qvt tests: no temporary home");
            std::abort(); // running on the real home is worse than not running
        }
        m_home = name;
        ::setenv("HOME", m_home.c_str(), 1);
        const std::pair<const char *, const char *> xdg[] = {
            {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"},
            {"XDG_CACHE_HOME", "/.cache"}, {"XDG_STATE_HOME", "/.local/state"}};
        for (const auto &[var, dir] : xdg)
            ::setenv(var, (m_home + dir).c_str(), 1);
        QStandardPaths::setTestModeEnabled(true);
    }
    ~Isolation()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::string m_home;
};

const Isolation isolation;

} // namespace
