#include "desktop/ui/picture_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "desktop/store/message_parts.h"
#include "desktop/store/reading_connection.h"

namespace desktop_ui {
namespace {

constexpr char kLoaderCacheSize[] = "PRAGMA cache_size = -2048";

// Enough for the header of every common picture format, a JPEG's metadata included.
constexpr size_t kHeaderBytes = 64 << 10;

// The size |reader| will give, after turning the picture as its metadata asks.
QSize TurnedSize(QImageReader& reader) {
  QSize size = reader.size();
  if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) size.transpose();
  return size;
}

qint64 Bytes(const QPixmap& picture) {
  return qint64{picture.width()} * picture.height() * std::max(1, picture.depth()) / 8;
}

}  // namespace

QSize FitPicture(QSize natural, int max_width) {
  if (!natural.isValid() || natural.isEmpty()) return {};
  const double scale = std::min({1.0, static_cast<double>(std::max(1, max_width)) / natural.width(),
                                 static_cast<double>(kMaxPictureHeight) / natural.height()});
  return QSize(std::max(1, static_cast<int>(std::lround(natural.width() * scale))),
               std::max(1, static_cast<int>(std::lround(natural.height() * scale))));
}

QSize ReadPictureSize(korr::CSqliteDatabase& db, int64_t data_id) {
  QByteArray header;
  // The sink stops the reading after the first piece; the result tells nothing more.
  desktop_store::ReadPartData(
      db, data_id,
      [&header](std::string_view piece) {
        header = QByteArray(piece.data(), static_cast<qsizetype>(piece.size()));
        return false;
      },
      kHeaderBytes);
  QBuffer buffer(&header);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return TurnedSize(reader);
}

QImage DecodePicture(korr::CSqliteDatabase& db, int64_t data_id, QSize size) {
  QByteArray bytes;
  const bool read = desktop_store::ReadPartData(db, data_id, [&bytes](std::string_view piece) {
    bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
    return true;
  });
  if (!read) return {};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImage image;
  // Decoding straight to the size shown saves most of a large picture's memory; a
  // reader that cannot do that decodes it whole, and it is scaled after.
  for (const bool scaled : {true, false}) {
    buffer.seek(0);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (scaled) {
      if (!reader.canRead()) return {};
      // The reader scales before it turns: it is asked for the size unturned.
      QSize unturned = size;
      if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) unturned.transpose();
      reader.setScaledSize(unturned);
    }
    image = reader.read();
    if (!image.isNull()) break;
  }
  if (image.isNull()) return {};
  if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage NamedPlaceholder(QSize size, const QString& name) {
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(240, 240, 240));
  QPainter painter(&image);
  painter.setPen(QColor(160, 160, 160));
  painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
  painter.setPen(QColor(96, 96, 96));
  painter.drawText(image.rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
                   name + QStringLiteral("\n(cannot be shown)"));
  return image;
}

PictureLoader::PictureLoader(const korr::CSqliteDatabase& db, qint64 cache_bytes, QObject* parent)
    : QObject(parent), cache_limit_(cache_bytes) {
  desktop_store::OpenReadingConnection(db, db_, &PictureLoader::StopRunning, this);
  // Pictures are read once and kept decoded: the engine's page cache would only hold
  // their bytes a second time, up to its size.
  db_.Execute(kLoaderCacheSize);
  worker_ = std::thread([this] { Work(); });
}

PictureLoader::~PictureLoader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  stopping_ = true;
  wake_.notify_all();
  worker_.join();
}

int PictureLoader::StopRunning(void* loader) { return static_cast<PictureLoader*>(loader)->stopping_.load() ? 1 : 0; }

bool PictureLoader::Picture(int64_t data_id, QSize size, const QString& name, QPixmap& picture) {
  const Key key{data_id, size.width(), size.height()};
  if (const auto found = cache_.find(key); found != cache_.end()) {
    uses_.splice(uses_.begin(), uses_, found->second.use);
    picture = found->second.picture;
    return true;
  }
  if (asked_.insert(key).second) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({key, name});
    }
    wake_.notify_one();
  }
  return false;
}

void PictureLoader::ForgetQueued() {
  std::lock_guard lock(mutex_);
  for (const Request& request : queue_) asked_.erase(request.key);
  queue_.clear();
}

void PictureLoader::Wait() {
  while (!asked_.empty()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}

void PictureLoader::Store(const Key& key, const QImage& image) {
  asked_.erase(key);
  if (cache_.contains(key)) return;
  uses_.push_front(key);
  const Entry& entry = cache_.emplace(key, Entry{QPixmap::fromImage(image), uses_.begin()}).first->second;
  cached_bytes_ += Bytes(entry.picture);
  // The newest stays even when it alone is over the limit: it is the one in view.
  while (cached_bytes_ > cache_limit_ && uses_.size() > 1) {
    const auto oldest = cache_.find(uses_.back());
    cached_bytes_ -= Bytes(oldest->second.picture);
    cache_.erase(oldest);
    uses_.pop_back();
  }
}

void PictureLoader::Work() {
  while (true) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      // The newest asked is the one in view now.
      request = std::move(queue_.back());
      queue_.pop_back();
    }
    const auto& [data_id, width, height] = request.key;
    QImage image = DecodePicture(db_, data_id, QSize(width, height));
    if (image.isNull()) image = NamedPlaceholder(QSize(width, height), request.name);
    QMetaObject::invokeMethod(
        this,
        [this, key = request.key, image = std::move(image)] {
          Store(key, image);
          emit Decoded();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace desktop_ui
