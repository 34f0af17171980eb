#pragma once
namespace QX::GP {

// Kinds of filesystem by their type name (see the name table of the library).
enum FilesystemType {
    eFilesystemAPFS = 1,
    eFilesystemExFAT = 2,
    eFilesystemHFS = 3,
    eFilesystemNTFS = 4,
    eFilesystemSMB = 5,
    eFilesystemUDF = 6,
    eFilesystemMSDOS = 7,
    eFilesystemLIFS = 8,
};

} // namespace QX::GP
