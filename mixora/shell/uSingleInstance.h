// Keeps a second copy of the program from running on the same program folder (and so on the
// same settings file and database), unless the command line asks for several.
#pragma once

#include <QString>
#include <QStringList>

// True when any argument after the program's own name is "multi", in any case.
bool AllowsSeveralInstances(const QStringList& arguments);

// An exclusive lock on a file in the program folder, held for the life of this object. The
// system drops it when the process ends in any way, so a crash leaves nothing behind.
class TSingleInstance {
public:
    explicit TSingleInstance(const QString& lockFile);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // False when another process holds the lock. When the lock file cannot be made at all
    // (a folder that refuses files) this process runs, as it cannot tell.
    bool Acquire();

private:
    QString FFile;
    int FHandle = -1;
};
