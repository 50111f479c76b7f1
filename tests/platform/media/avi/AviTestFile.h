#pragma once
// A small AVI file of raw pictures and PCM sound written by the AVI writer, for the tests of the
// writer and of the repair of files it left unfinished.

#include <QByteArray>

#include "platform/media/avi/AviWriter.h"

namespace vistrel::testing {

inline QByteArray le(uint32_t v, int n) {
  QByteArray b;
  for (int i = 0; i < n; ++i) b.append(static_cast<char>(v >> (8 * i)));
  return b;
}

inline QByteArray bitmapInfo(int width, int height, uint32_t compression, int bits, uint32_t sizeImage) {
  return le(40, 4) + le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) + le(1, 2) +
         le(static_cast<uint32_t>(bits), 2) + le(compression, 4) + le(sizeImage, 4) + QByteArray(16, '\0');
}

inline QByteArray pcmFormat(int channels, int rate) {
  return le(1, 2) + le(static_cast<uint32_t>(channels), 2) + le(static_cast<uint32_t>(rate), 4) +
         le(static_cast<uint32_t>(rate * channels * 2), 4) + le(static_cast<uint32_t>(channels * 2), 2) +
         le(16, 2) + le(0, 2);
}

// Raw RGB frames and PCM: players decode them, so the test checks the whole file as read back.
struct TwoStreams {
  platform::media::avi::AviWriter writer;
  int video = -1, audio = -1;
  static constexpr int kWidth = 64, kHeight = 48, kFrameBytes = kWidth * kHeight * 3;
  TwoStreams() {
    video = writer.addStream({platform::media::avi::StreamKind::Video, 0, 1, 25, 0,
                              bitmapInfo(kWidth, kHeight, 0, 24, kFrameBytes), kWidth, kHeight});
    audio = writer.addStream(
        {platform::media::avi::StreamKind::Audio, 0, 4, 192000, 4, pcmFormat(2, 48000), 0, 0});
  }
  // One second: 25 frames, each followed by its 40 ms of sound.
  bool writeSeconds(int seconds) {
    const QByteArray frame(kFrameBytes, '\x40');
    const QByteArray sound(1920 * 4, '\0');
    for (int i = 0; i < 25 * seconds; ++i)
      if (!writer.writeChunk(video, frame.constData(), kFrameBytes) ||
          !writer.writeChunk(audio, sound.constData(), static_cast<uint32_t>(sound.size())))
        return false;
    return true;
  }
};

}  // namespace vistrel::testing
