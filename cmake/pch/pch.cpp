// The source of the targets that own the precompiled headers; the headers
// themselves are in this folder.
