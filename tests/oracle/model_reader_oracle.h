// The model file reader as it stood before the single-pass reader, and a comparison of the two.
#ifndef MODEL_READER_ORACLE_H
#define MODEL_READER_ORACLE_H

#include <string>

class OBJFile;

// The former OBJFile::LoadInObjectFile, unchanged: appends the file's triangles to record.
void oracleLoadInObjectFile(OBJFile& record, char* objfilename);

// Loads the file at path into a fresh record with OBJFile::LoadInObjectFile and into another with
// the former reader, and describes the first difference: in the lines printed, in the number of
// points, or in a point of either list, compared bit for bit. Empty when they agree.
std::string readerDifference(const std::string& path);

#endif
