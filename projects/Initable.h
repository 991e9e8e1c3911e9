#pragma once

#include <QObject>
#include <QString>

// An object whose slow preparation runs off the GUI thread, before any view uses it.
class Initable
{
public:
    virtual ~Initable() = default;
    // Returns true when prepared; otherwise false with the reason written into `err`.
    virtual bool init(QString& err) = 0;
};

#define Initable_iid "Initable"
Q_DECLARE_INTERFACE(Initable, Initable_iid)
