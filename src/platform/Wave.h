#pragma once

#include <QAudioFormat>
#include <QByteArray>

// Reads a RIFF WAVE file of 16-bit PCM: its format and its samples. Returns
// false for anything else, or for a file whose chunks run past its end.
bool ParseWave(const QByteArray &AWave, QAudioFormat &AFormat, QByteArray &APcm);
