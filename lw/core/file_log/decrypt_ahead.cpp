#include "lw/core/file_log/decrypt_ahead.h"

#include "lw/core/base/errors.h"
#include "lw/core/sources/abstract_cryptograph.h"

#include <QThread>

#include <algorithm>

namespace lw {

const DecryptedAhead* DecryptChunk::ahead(std::size_t i) const {
    if (i >= entries.size())
        return nullptr;
    const Entry& e = entries[i];
    switch (e.state) {
    case State::None:
        return nullptr;
    case State::Text:
        current = DecryptedAhead{false, QStringView(plain).sliced(e.begin, e.size), {}};
        return &current;
    case State::Failed:
        current = DecryptedAhead{true, {}, QStringView(errors).sliced(e.begin, e.size)};
        return &current;
    }
    return nullptr;
}

DecryptAhead::DecryptAhead(std::shared_ptr<AbstractCryptograph> cryptograph, int threads)
    : _cryptograph(std::move(cryptograph)) {
    _threads.reserve(std::max(threads, 1));
    for (int i = 0; i < std::max(threads, 1); ++i)
        _threads.emplace_back([this] { _run(); });
}

DecryptAhead::~DecryptAhead() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _work.notify_all();
    for (std::thread& t : _threads)
        t.join();
}

int DecryptAhead::threads_for_this_machine() {
    // The cores this process may run on (its affinity), not all of the machine's.
    const int cores = QThread::idealThreadCount();
    return std::clamp(cores - 1, 0, 3);
}

void DecryptAhead::submit(const std::shared_ptr<DecryptChunk>& chunk) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(chunk);
    }
    _work.notify_one();
}

void DecryptAhead::wait(const DecryptChunk& chunk) {
    std::unique_lock lock(_mutex);
    _finished.wait(lock, [&] { return chunk.done; });
}

void DecryptAhead::_run() {
    for (;;) {
        std::shared_ptr<DecryptChunk> chunk;
        {
            std::unique_lock lock(_mutex);
            _work.wait(lock, [&] { return _stop || !_queue.empty(); });
            if (_stop)
                return;
            chunk = std::move(_queue.front());
            _queue.pop_front();
        }
        try {
            _decrypt(*chunk);
        } catch (...) {
            // Out of memory: the replaying thread decrypts every line of the chunk itself.
            chunk->entries.clear();
        }
        {
            std::lock_guard lock(_mutex);
            chunk->done = true;
        }
        _finished.notify_all();
        // The caller frees the chunk: the last reference goes on its thread.
        chunk.reset();
    }
}

void DecryptAhead::_decrypt(DecryptChunk& chunk) const {
    chunk.entries.assign(chunk.lines.size(), DecryptChunk::Entry());
    for (std::size_t i = 0; i < chunk.lines.size(); ++i) {
        const DataFileLine& line = chunk.lines[i];
        if (!line.valid_utf8 || !line.text.startsWith(u'+'))
            continue;
        DecryptChunk::Entry& entry = chunk.entries[i];
        try {
            const QString text = _cryptograph->decrypt(line.text.sliced(1));
            entry.begin = chunk.plain.size();
            entry.size = text.size();
            chunk.plain.append(text);
            entry.state = DecryptChunk::State::Text;
        } catch (const Error& e) {
            entry.begin = chunk.errors.size();
            entry.size = e.message().size();
            chunk.errors.append(e.message());
            entry.state = DecryptChunk::State::Failed;
        } catch (...) {
            // Left to the replaying thread, which decrypts it again and meets the error there.
            entry = DecryptChunk::Entry();
        }
    }
}

} // namespace lw
