// The transcript's pictures, decoded off the window's thread and only when asked for:
// the transcript asks as a picture comes into view. A worker with its own connection
// to the store reads the picture's bytes and decodes them straight to the size shown;
// the window keeps the last ones in a cache bounded in bytes, least recently shown
// dropped first, so paging through a thousand pictures holds only a few tens of MB.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "desktop/store/sqlite_database.h"

namespace desktop_ui {

// The tallest a picture is shown.
inline constexpr int kMaxPictureHeight = 320;

// |natural| scaled down, keeping its shape, to at most |max_width| wide and
// kMaxPictureHeight high; never up. At least 1×1 for any valid size.
QSize FitPicture(QSize natural, int max_width);

// The size of the picture in data row |data_id|, as its header tells it (turned as its
// orientation asks), reading the first bytes only; invalid when they tell none (no
// picture, or one in a format nobody here reads). On the caller's thread and |db|.
QSize ReadPictureSize(korr::CSqliteDatabase& db, int64_t data_id);

// The picture in data row |data_id| decoded at |size|; null when it cannot be.
QImage DecodePicture(korr::CSqliteDatabase& db, int64_t data_id, QSize size);

// A picture shown in place of one that cannot be decoded: a frame of |size| with
// |name| and a word that it cannot be shown.
QImage NamedPlaceholder(QSize size, const QString& name);

class PictureLoader final : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kDefaultCacheBytes = qint64{48} << 20;

  // Opens the worker's connection to the file |db| is open on. Call from the window's
  // thread, as every other member.
  explicit PictureLoader(const korr::CSqliteDatabase& db, qint64 cache_bytes = kDefaultCacheBytes,
                         QObject* parent = nullptr);
  // Stops the worker after the picture it decodes; nothing queued is decoded.
  ~PictureLoader() override;
  Q_DISABLE_COPY_MOVE(PictureLoader)

  // The picture of data row |data_id| at |size|: true with |picture| when cached (a
  // named placeholder when it could not be decoded); false otherwise, after queuing it
  // (Decoded follows once it is in the cache). The newest asked is decoded first.
  bool Picture(int64_t data_id, QSize size, const QString& name, QPixmap& picture);
  // Drops the queued pictures: the page they were asked for is gone.
  void ForgetQueued();
  // Bytes the cache holds.
  qint64 CachedBytes() const { return cached_bytes_; }
  // Handles the window's events until nothing asked for is outstanding (tests).
  void Wait();

 signals:
  // A picture asked for is in the cache now.
  void Decoded();

 private:
  using Key = std::tuple<int64_t, int, int>;  // data row, width, height
  struct Request {
    Key key;
    QString name;
  };
  struct Entry {
    QPixmap picture;  // ready to draw: the window's thread turns each decoded image into one once
    std::list<Key>::iterator use;
  };

  void Work();
  void Store(const Key& key, const QImage& image);
  static int StopRunning(void* loader);

  korr::CSqliteDatabase db_;  // the worker's alone once it runs
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> queue_;  // guarded by mutex_
  bool stop_ = false;          // guarded by mutex_
  std::atomic<bool> stopping_{false};
  // The window thread's alone: what is queued or decoding, and the cache.
  std::set<Key> asked_;
  std::map<Key, Entry> cache_;
  std::list<Key> uses_;  // most recently shown first
  qint64 cache_limit_;
  qint64 cached_bytes_ = 0;
};

}  // namespace desktop_ui
