#pragma once
// A fresh, empty root for one test; removed afterwards.
#include <QByteArray>
#include <QTemporaryDir>
#include <string>

class K48TestRoot {
public:
    K48TestRoot();
    std::string path() const { return dir_.path().toStdString(); }
    // The file system path that stands for a system path under this root.
    std::string file(const std::string &systemPath) const { return path() + systemPath; }
    // What the file standing for `systemPath` holds (empty when it is missing).
    QByteArray read(const std::string &systemPath) const;

private:
    QTemporaryDir dir_;
};
