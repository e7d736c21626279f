// A second model file reader, written apart from the program's, and a comparison of the two.
#ifndef MODEL_READER_ORACLE_H
#define MODEL_READER_ORACLE_H

#include <string>

class OBJFile;

// Reads the file as OBJFile::LoadInObjectFile promises to, by the rules stated at the top of
// OBJFunctions.cpp: appends the file's triangles to record and prints the same progress lines.
void oracleLoadInObjectFile(OBJFile& record, char* objfilename);

// Loads the file at path into a fresh record with OBJFile::LoadInObjectFile and into another with
// oracleLoadInObjectFile, and describes the first difference: in the lines printed, in the number
// of points, or in a point of either list, compared bit for bit. Empty when they agree.
std::string readerDifference(const std::string& path);

#endif
