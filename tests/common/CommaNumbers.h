#pragma once
// Switches the C library's number conversion (LC_NUMERIC) to a locale that writes a decimal comma
// for the guard's lifetime, then back to "C" as the program keeps it. The build generates the
// locale into its own folder (SONAVERT_LOCALE_DIR); LOCPATH points there only meanwhile.
// Not to be switched while another thread formats numbers: set it up before a worker starts and
// let it end after the worker has been joined.

#include <QByteArray>
#include <QtGlobal>

#include <clocale>
#include <cstring>

class CommaNumbers
{
public:
    CommaNumbers()
        : m_hadPath(qEnvironmentVariableIsSet("LOCPATH"))
        , m_oldPath(qgetenv("LOCPATH"))
    {
        qputenv("LOCPATH", SONAVERT_LOCALE_DIR);
        m_active = std::setlocale(LC_NUMERIC, SONAVERT_COMMA_LOCALE) != nullptr &&
                   std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }
    ~CommaNumbers()
    {
        std::setlocale(LC_NUMERIC, "C");
        if (m_hadPath)
            qputenv("LOCPATH", m_oldPath);
        else
            qunsetenv("LOCPATH");
    }
    CommaNumbers(const CommaNumbers&) = delete;
    CommaNumbers& operator=(const CommaNumbers&) = delete;

    // False when the locale could not be loaded (then numbers stay in the C convention).
    bool active() const { return m_active; }

private:
    bool m_hadPath;
    QByteArray m_oldPath;
    bool m_active = false;
};
