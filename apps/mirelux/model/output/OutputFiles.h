// New files of the output writers: made exclusively, never replacing an existing one.
#pragma once

class QFile;
class QString;

// Opens path as a new file; a taken name becomes the first free "title(n).ext" and path follows
// it. False when no file could be made.
bool CreateNewOutputFile(QString& path, QFile& file);
