#pragma once

#include <QAudioFormat>
#include <QByteArrayView>

// Reads a RIFF WAVE file of 16-bit PCM: its format and where its samples lie
// within AWave. Returns false for anything else, or for a file whose chunks
// run past its end.
bool ParseWave(QByteArrayView AWave, QAudioFormat &AFormat, QByteArrayView &APcm);
