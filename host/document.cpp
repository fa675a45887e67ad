#include "host/document.h"

#include "host/dispatch.h"

namespace totalword::host {

namespace {

constexpr std::uint32_t kEndOfInput = 0xFFFF;

std::uint32_t Low16(std::uint32_t value) {
    return value & 0xFFFFu;
}

void SetError(std::string* error, const char* text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

// Stands between the dispatch and the host's listener: passes every call on
// and notes the end of the document.
class Document::Relay final : public Listener {
public:
    explicit Relay(Listener& target) : target_(&target) {}

    Listener& target() const { return *target_; }
    void setTarget(Listener& target) { target_ = &target; }
    bool sawEnd() const { return sawEnd_; }
    void resetEnd() { sawEnd_ = false; }

    void emitChar(std::uint16_t character) override { target_->emitChar(character); }
    void emitCharTyped(std::uint16_t character, std::uint32_t type) override {
        target_->emitCharTyped(character, type);
    }
    void emitSpecial(std::uint32_t code, std::uint32_t subcode) override { target_->emitSpecial(code, subcode); }
    void charAttr(std::uint32_t attribute, std::uint32_t on) override { target_->charAttr(attribute, on); }
    void paraAlign(std::uint16_t alignment) override { target_->paraAlign(alignment); }
    void paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override {
        target_->paraIndents(left, right, firstLine);
    }
    void tabsBegin() override { target_->tabsBegin(); }
    void tabStop(const TabRecord& tab) override { target_->tabStop(tab); }
    void tabsEnd() override { target_->tabsEnd(); }
    void paraMargins(std::uint32_t left, std::uint32_t right) override { target_->paraMargins(left, right); }
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override {
        if (kind == SO_BREAK_END_OF_DOCUMENT) {
            sawEnd_ = true;
        }
        return target_->breakAt(kind, arg);
    }
    void sectionType(std::uint32_t type) override { target_->sectionType(type); }
    void fontSize(std::uint16_t size) override { target_->fontSize(size); }
    void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) override {
        target_->paraSpacing(mode, height, a, b);
    }
    void chunkEnd(std::uint32_t readResult) override { target_->chunkEnd(readResult); }

private:
    Listener* target_;
    bool sawEnd_ = false;
};

Document::Document(const Entries& entries, HostFile* file, Listener& listener)
    : entries_(entries), file_(file), relay_(std::make_unique<Relay>(listener)) {}

Document::~Document() {
    close();
}

std::unique_ptr<Document> Document::open(const Entries& entries, HostFile* file, Listener& listener,
                                         std::string* error) {
    std::unique_ptr<Document> document(new Document(entries, file, listener));
    document->state_ = entries.allocProc();
    if (document->state_ == nullptr) {
        SetError(error, "the filter could not allocate a state record");
        return nullptr;
    }
    entries.localUp(file, &document->input_, document->state_);
    if (document->input_ == nullptr) {
        SetError(error, "the filter could not allocate an input buffer");
        entries.freeProc(document->state_);
        document->state_ = nullptr;
        return nullptr;
    }
    InstallListener(entries, document->state_, *document->relay_);
    if (Low16(entries.streamOpen(0, 0, 0, &document->fileInfo_, document->state_)) != 0) {
        SetError(error, "the filter refused to open the document");
        return nullptr;
    }
    if (Low16(entries.streamSection(0, document->state_)) != 0) {
        SetError(error, "the filter refused the document's section");
        return nullptr;
    }
    return document;
}

std::uint32_t Document::readChunk() {
    relay_->resetEnd();
    const std::uint32_t result = Low16(entries_.streamRead(input_, state_));
    ended_ = relay_->sawEnd() || result == kEndOfInput;
    relay_->chunkEnd(result);
    return result;
}

std::size_t Document::readToEnd() {
    std::size_t reads = 0;
    while (!ended_) {
        readChunk();
        ++reads;
    }
    return reads;
}

SavedPosition Document::save() {
    SavedPosition position{};
    entries_.streamTell(input_, state_);
    entries_.getData(position.data(), state_);
    return position;
}

void Document::restore(const SavedPosition& position) {
    entries_.setData(position.data(), state_);
    entries_.streamSeek(input_, state_);
    ended_ = false;
}

void Document::setListener(Listener& listener) {
    relay_->setTarget(listener);
}

Listener& Document::listener() const {
    return relay_->target();
}

bool Document::close() {
    if (state_ == nullptr) {
        return closedCleanly_;
    }
    HostFile* handedBack = nullptr;
    entries_.localDown(input_, &handedBack);
    input_ = nullptr;
    entries_.freeProc(state_);
    state_ = nullptr;
    closedCleanly_ = handedBack == file_;
    return closedCleanly_;
}

}  // namespace totalword::host
