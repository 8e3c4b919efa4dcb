// Presenting straight to an X11 window: the changed pixels are converted into
// a 320x200 shared-memory image, and the X server scales it onto the window
// with RENDER. Our process then writes at most 64000 pixels a frame instead of
// the whole scaled window. Where the server can make a pixmap of the shared
// memory itself, it scales straight from there and copies nothing first.
//
// X reports errors later and to a process-wide handler; ours notes those of
// the shared-memory and RENDER requests, and the next layout or present
// reports the path as failed, so the window host falls back instead of Xlib
// ending the program.

// Xlib has a Screen of its own; ours is the emulated display's.
#define Screen XlibScreen
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#undef Screen

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/window/changed_rows.h"
#include "host/window/presenter.h"

namespace {

int shift_of(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

// Xlib's handler takes no context, so the one presenter that listens is kept here.
struct ErrorWatch {
    Display* display = nullptr;
    int shm_major = -1, render_major = -1;
    XErrorHandler previous = nullptr;
    std::string error;  // the first error of ours, empty while there is none
};
ErrorWatch* watch = nullptr;

int on_x_error(Display* display, XErrorEvent* event)
{
    if (watch && display == watch->display &&
        (event->request_code == watch->shm_major || event->request_code == watch->render_major)) {
        if (watch->error.empty()) {
            char text[128] = "";
            XGetErrorText(display, event->error_code, text, sizeof text);
            watch->error = text;
        }
        return 0;
    }
    return watch && watch->previous ? watch->previous(display, event) : 0;
}

class X11Presenter : public Presenter {
public:
    X11Presenter(Display* display, Window window) : display_(display), window_(window) {}
    ~X11Presenter() override;
    bool start();
    PresentPath path() const override { return PresentPath::x11; }
    bool layout(int window_w, int window_h, const SDL_Rect& picture) override;
    void redraw_all() override { shown_.valid = false; }
    bool present(const Screen& screen) override;
    void connection_lost() override { lost_ = true; }

private:
    uint32_t pixel(uint8_t r, uint8_t g, uint8_t b) const
    {
        return (uint32_t)r << red_shift_ | (uint32_t)g << green_shift_ | (uint32_t)b << blue_shift_;
    }
    bool failed();
    bool make_image();
    void release_image();
    void release_render();

    Display* display_;
    Window window_;
    bool lost_ = false;  // the display's connection is gone
    ErrorWatch watch_;
    bool watching_ = false;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    int red_shift_ = 0, green_shift_ = 0, blue_shift_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool attached_ = false;
    // The server scales: the picture is a 320x200 pixmap, composited onto
    // the window through a RENDER transform. A shared pixmap is the image's
    // own memory; another is filled from the image by a put.
    bool shared_pixmap_ = false;
    Pixmap pixmap_ = 0;
    Picture source_ = 0, target_ = 0;
    int window_w_ = 0, window_h_ = 0;
    SDL_Rect picture_{};
    std::array<int, 201> row_start_{};     // first window row of a source row
    std::array<int, 321> column_start_{};  // first picture column of a source column
    RectCost rect_cost_{};
    ShownPicture shown_;               // what the image shows
    std::array<uint32_t, 256> lut_{};  // the image's pixel for each index
    uint32_t border_ = 0;              // the border's pixel, while shown_ is valid
};

bool X11Presenter::start()
{
    int shm_version = 0, shm_revision = 0;
    Bool shared_pixmaps = False;
    if (!XShmQueryVersion(display_, &shm_version, &shm_revision, &shared_pixmaps)) return false;
    shared_pixmap_ = shared_pixmaps && XShmPixmapFormat(display_) == ZPixmap;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window_, &attributes)) return false;
    Visual* v = attributes.visual;
    // SDL may give the window a DirectColor visual with identity ramps; its pixels are laid out alike.
    if ((v->c_class != TrueColor && v->c_class != DirectColor) || attributes.depth < 24 ||
        (v->red_mask != 0xFF0000 && v->red_mask != 0xFF))
        return false;
    visual_ = v;
    depth_ = attributes.depth;
    red_shift_ = shift_of(v->red_mask);
    green_shift_ = shift_of(v->green_mask);
    blue_shift_ = shift_of(v->blue_mask);
    int event_base = 0, error_base = 0;
    if (!XRenderQueryExtension(display_, &event_base, &error_base) || !XRenderFindVisualFormat(display_, v))
        return false;
    int first_event = 0, first_error = 0;
    watch_.display = display_;
    XQueryExtension(display_, "MIT-SHM", &watch_.shm_major, &first_event, &first_error);
    XQueryExtension(display_, "RENDER", &watch_.render_major, &first_event, &first_error);
    if (watch) return false;  // another presenter listens already
    XSync(display_, False);
    watch_.previous = XSetErrorHandler(on_x_error);
    watch = &watch_;
    watching_ = true;
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    return true;
}

X11Presenter::~X11Presenter()
{
    if (lost_) {
        // Only our side: the segment and Xlib's image.
        attached_ = false;
        release_image();
    } else {
        release_render();
        release_image();
    }
    // Xlib's record of the GC is ours; on a dead connection the request is dropped.
    if (gc_) XFreeGC(display_, gc_);
    if (watching_ && !lost_) XSync(display_, False);  // errors still on their way are ours
    if (watching_) {
        XSetErrorHandler(watch_.previous);
        watch = nullptr;
    }
}

bool X11Presenter::failed()
{
    if (watch_.error.empty()) return false;
    failure_ = "X error: " + watch_.error;
    return true;
}

void X11Presenter::release_image()
{
    if (!image_) return;
    if (attached_) {
        XShmDetach(display_, &shm_);
        XSync(display_, False);
    }
    XDestroyImage(image_);  // shm.shmaddr is detached below, not freed by Xlib
    image_ = nullptr;
    if (shm_.shmaddr) shmdt(shm_.shmaddr);
    shm_ = {};
    attached_ = false;
}

void X11Presenter::release_render()
{
    if (source_) XRenderFreePicture(display_, source_);
    if (target_) XRenderFreePicture(display_, target_);
    if (pixmap_) XFreePixmap(display_, pixmap_);
    source_ = target_ = 0;
    pixmap_ = 0;
}

bool X11Presenter::make_image()
{
    image_ = XShmCreateImage(display_, visual_, (unsigned)depth_, ZPixmap, nullptr, &shm_, 320, 200);
    if (!image_) return false;
    if (image_->bits_per_pixel != 32) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    shm_.shmid = shmget(IPC_PRIVATE, (size_t)image_->bytes_per_line * 200, IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    shm_.shmaddr = image_->data = (char*)shmat(shm_.shmid, nullptr, 0);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    if (shm_.shmaddr == (char*)-1) {
        shm_.shmaddr = nullptr;
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    shm_.readOnly = False;
    attached_ = XShmAttach(display_, &shm_) != 0;
    XSync(display_, False);
    return attached_ && !failed();
}

bool X11Presenter::layout(int window_w, int window_h, const SDL_Rect& picture)
{
    window_w_ = window_w;
    window_h_ = window_h;
    picture_ = picture;
    for (int y = 0; y <= 200; y++) row_start_[y] = y * picture.h / 200;
    for (int x = 0; x <= 320; x++) column_start_[x] = x * picture.w / 320;
    rect_cost_ = scaled_rect_cost(picture);
    shown_.valid = false;
    release_render();
    if (!image_ && !make_image()) {
        if (failure_.empty()) failure_ = "no shared-memory image";
        return false;
    }
    XRenderPictFormat* format = XRenderFindVisualFormat(display_, visual_);
    pixmap_ = shared_pixmap_ ? XShmCreatePixmap(display_, window_, shm_.shmaddr, &shm_, 320, 200, (unsigned)depth_)
                             : XCreatePixmap(display_, window_, 320, 200, (unsigned)depth_);
    source_ = XRenderCreatePicture(display_, pixmap_, format, 0, nullptr);
    target_ = XRenderCreatePicture(display_, window_, format, 0, nullptr);
    XTransform scale = {{{XDoubleToFixed(320.0 / picture.w), 0, 0},
                         {0, XDoubleToFixed(200.0 / picture.h), 0},
                         {0, 0, XDoubleToFixed(1.0)}}};
    XRenderSetPictureTransform(display_, source_, &scale);
    XRenderSetPictureFilter(display_, source_, FilterNearest, nullptr, 0);
    return !failed();
}

bool X11Presenter::present(const Screen& screen)
{
    if (failed()) return false;
    if (!image_) return true;
    PictureChanges changes = picture_changes(shown_, screen);
    if (!changes.any()) return true;
    uint32_t* lut = lut_.data();
    const SDL_Rect& p = picture_;
    if (changes.all) {
        for (int i = 0; i < 256; i++)
            lut[i] = screen.enabled ? pixel(shown_level(screen.dac[i * 3]), shown_level(screen.dac[i * 3 + 1]),
                                            shown_level(screen.dac[i * 3 + 2]))
                                    : 0;
    }
    if (changes.all && (!shown_.valid || lut[screen.overscan] != border_)) {
        // The border, around the picture; a beat's new colours seldom change it.
        border_ = lut[screen.overscan];
        XSetForeground(display_, gc_, border_);
        for (const SDL_Rect& b : border_rects(window_w_, window_h_, p))
            XFillRectangle(display_, window_, gc_, b.x, b.y, (unsigned)b.w, (unsigned)b.h);
    }
    // Only the changed rectangles are scaled, and only the pixels that
    // changed in them are written: the server read the image's other lines
    // last time, and a line we write must first be taken from its cache. The
    // server may still be reading the last picture's rectangles while this one
    // is written; what it then shows early is this picture, whose own
    // rectangles follow, so the window ends as the last picture.
    std::vector<ChangedRect> rects = changed_rects(shown_, screen, changes, rect_cost_);
    bool every = changes.all;
    for (const ChangedRect& r : rects)
        for (int sy = r.y; sy < r.y + r.h; sy++) {
            const uint8_t* src = screen.pixels + sy * 320;
            const uint8_t* was = shown_.pixels.data() + sy * 320;
            auto* d = reinterpret_cast<uint32_t*>(image_->data + (size_t)sy * image_->bytes_per_line);
            if (every)
                for (int x = r.x; x < r.x + r.w; x++) d[x] = lut[src[x]];
            else
                for (int x = r.x; x < r.x + r.w; x++)
                    if (src[x] != was[x]) d[x] = lut[src[x]];
        }
    if (!shared_pixmap_) {
        // One put from the first changed row to the last costs the server
        // little (it is the small picture); the scaling is the dear part.
        int first = changes.first(), last = changes.last();
        XShmPutImage(display_, pixmap_, gc_, image_, 0, first, 0, first, 320, (unsigned)(last + 1 - first), False);
    }
    for (const ChangedRect& r : rects) {
        // The window pixels the rectangle covers, one more on each side for the filter's rounding.
        int x0 = std::max(0, column_start_[r.x] - 1), x1 = std::min(p.w, column_start_[r.x + r.w] + 1);
        int y0 = std::max(0, row_start_[r.y] - 1), y1 = std::min(p.h, row_start_[r.y + r.h] + 1);
        XRenderComposite(display_, PictOpSrc, source_, None, target_, x0, y0, 0, 0, p.x + x0, p.y + y0,
                         (unsigned)(x1 - x0), (unsigned)(y1 - y0));
    }
    XFlush(display_);
    shown_.take(screen);
    return true;
}

}  // namespace

// Nothing when the window is not on X11 or the server lacks shared memory or RENDER.
std::unique_ptr<Presenter> make_x11_presenter(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    auto presenter = std::make_unique<X11Presenter>(info.info.x11.display, info.info.x11.window);
    if (!presenter->start()) return nullptr;
    return presenter;
}
