/*
 * Makes the fresh temporary directory the platform's root as soon as the root object exists.
 */
#include "k48_test_root.h"

#include "platform/paths.h"

#include <QFile>

K48TestRoot::K48TestRoot()
{
    platform::Paths::setRoot(path());
}

QByteArray K48TestRoot::read(const std::string &systemPath) const
{
    QFile f(QString::fromStdString(file(systemPath)));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
