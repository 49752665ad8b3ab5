#pragma once
// Why the last load or save of a program file on this thread failed, in
// words for the operator ("line 68: the checksum does not match"); empty
// when the result code says all there is. Every load and save clears it
// when it starts.

#include <string>

const std::string& KVProgramFileProblem();
void KVSetProgramFileProblem(std::string text);
void KVClearProgramFileProblem();

// A message for the operator with the problem, when there is one, on a line
// of its own below it ("Load file failed\nline 1: ...").
std::wstring KVWithProgramFileProblem(const std::wstring& message);

class KVAtomicFile;

// A save that failed on the way to the disk: names errno's reason (EIO
// when errno is 0) and gives KV_PF_SAVE_FAILED.
int KVWriteFailure();
// The same for a save through `file`: its own reason (the path, and why the
// target was refused or could not be written, with what to do), else errno's.
int KVWriteFailure(const KVAtomicFile& file);
