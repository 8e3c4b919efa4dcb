// Xlib has a Screen of its own; ours is the emulated display's.
#define Screen XlibScreen
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#undef Screen

#include "host/x11_presenter.h"
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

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


}  // namespace

struct X11Presenter::Impl {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    int red_shift = 0, green_shift = 0, blue_shift = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    bool pending = false;        // the server may still be reading the image
    unsigned long last_put = 0;  // request number of the last image put
    // The server scales: the picture goes to a 320x200 pixmap and is
    // composited onto the window through a RENDER transform.
    Pixmap pixmap = 0;
    Picture source = 0, target = 0;
    int window_w = 0, window_h = 0;
    SDL_Rect picture{};
    std::array<int, 201> row_start{};  // first window row of a source row
    std::array<uint8_t, 64000> last_pixels{};  // what the image shows, in colour indices
    std::array<uint32_t, 256> lut{};           // the image's pixel for each index
    std::array<uint8_t, 768> last_dac{};
    uint8_t last_overscan = 0;
    bool last_enabled = true;

    uint32_t pixel(uint8_t r, uint8_t g, uint8_t b) const
    {
        return (uint32_t)r << red_shift | (uint32_t)g << green_shift | (uint32_t)b << blue_shift;
    }

    void release_image()
    {
        if (!image) return;
        if (attached) {
            XShmDetach(display, &shm);
            XSync(display, False);
        }
        XDestroyImage(image);  // shm.shmaddr is detached below, not freed by Xlib
        image = nullptr;
        if (shm.shmaddr) shmdt(shm.shmaddr);
        shm = {};
        attached = false;
    }

    void release_render()
    {
        if (source) XRenderFreePicture(display, source);
        if (target) XRenderFreePicture(display, target);
        if (pixmap) XFreePixmap(display, pixmap);
        source = target = 0;
        pixmap = 0;
    }

    ~Impl()
    {
        release_render();
        release_image();
        if (gc) XFreeGC(display, gc);
    }
};

std::unique_ptr<X11Presenter> X11Presenter::create(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->display = info.info.x11.display;
    impl->window = info.info.x11.window;
    if (!XShmQueryExtension(impl->display)) return nullptr;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(impl->display, impl->window, &attributes)) return nullptr;
    Visual* v = attributes.visual;
    // SDL may give the window a DirectColor visual with identity ramps; its pixels are laid out alike.
    if ((v->c_class != TrueColor && v->c_class != DirectColor) || attributes.depth < 24 ||
        (v->red_mask != 0xFF0000 && v->red_mask != 0xFF))
        return nullptr;
    impl->visual = v;
    impl->depth = attributes.depth;
    impl->red_shift = shift_of(v->red_mask);
    impl->green_shift = shift_of(v->green_mask);
    impl->blue_shift = shift_of(v->blue_mask);
    int event_base = 0, error_base = 0;
    if (!XRenderQueryExtension(impl->display, &event_base, &error_base) || !XRenderFindVisualFormat(impl->display, v))
        return nullptr;
    impl->gc = XCreateGC(impl->display, impl->window, 0, nullptr);
    return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(impl)));
}

X11Presenter::X11Presenter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Presenter::~X11Presenter() = default;

bool X11Presenter::layout(int window_w, int window_h, const SDL_Rect& picture)
{
    Impl& m = *impl_;
    m.window_w = window_w;
    m.window_h = window_h;
    m.picture = picture;
    for (int y = 0; y <= 200; y++) m.row_start[y] = y * picture.h / 200;
    full_ = true;
    {
        m.release_render();
        XRenderPictFormat* format = XRenderFindVisualFormat(m.display, m.visual);
        m.pixmap = XCreatePixmap(m.display, m.window, 320, 200, (unsigned)m.depth);
        m.source = XRenderCreatePicture(m.display, m.pixmap, format, 0, nullptr);
        m.target = XRenderCreatePicture(m.display, m.window, format, 0, nullptr);
        XTransform scale = {{{XDoubleToFixed(320.0 / picture.w), 0, 0},
                             {0, XDoubleToFixed(200.0 / picture.h), 0},
                             {0, 0, XDoubleToFixed(1.0)}}};
        XRenderSetPictureTransform(m.display, m.source, &scale);
        XRenderSetPictureFilter(m.display, m.source, FilterNearest, nullptr, 0);
    }
    if (m.image) return true;
    m.image = XShmCreateImage(m.display, m.visual, (unsigned)m.depth, ZPixmap, nullptr, &m.shm, 320, 200);
    if (!m.image) return false;
    if (m.image->bits_per_pixel != 32) {
        XDestroyImage(m.image);
        m.image = nullptr;
        return false;
    }
    m.shm.shmid = shmget(IPC_PRIVATE, (size_t)m.image->bytes_per_line * 200, IPC_CREAT | 0600);
    if (m.shm.shmid < 0) {
        XDestroyImage(m.image);
        m.image = nullptr;
        return false;
    }
    m.shm.shmaddr = m.image->data = (char*)shmat(m.shm.shmid, nullptr, 0);
    shmctl(m.shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    if (m.shm.shmaddr == (char*)-1) {
        m.shm.shmaddr = nullptr;
        m.image->data = nullptr;
        XDestroyImage(m.image);
        m.image = nullptr;
        return false;
    }
    m.shm.readOnly = False;
    m.attached = XShmAttach(m.display, &m.shm) != 0;
    XSync(m.display, False);
    if (!m.attached) {
        m.release_image();
        return false;
    }
    return true;
}

void X11Presenter::present(const Screen& screen)
{
    Impl& m = *impl_;
    if (!m.image) return;
    bool all = full_ || std::memcmp(m.last_dac.data(), screen.dac, 768) != 0 || m.last_enabled != screen.enabled ||
               m.last_overscan != screen.overscan;
    uint32_t* lut = m.lut.data();
    const SDL_Rect& p = m.picture;
    if (all) {
        for (int i = 0; i < 256; i++)
            lut[i] = screen.enabled ? m.pixel(shown_level(screen.dac[i * 3]), shown_level(screen.dac[i * 3 + 1]),
                                              shown_level(screen.dac[i * 3 + 2]))
                                    : 0;
        // The border, around the picture.
        XSetForeground(m.display, m.gc, lut[screen.overscan]);
        XFillRectangle(m.display, m.window, m.gc, 0, 0, (unsigned)m.window_w, (unsigned)p.y);
        XFillRectangle(m.display, m.window, m.gc, 0, p.y + p.h, (unsigned)m.window_w, (unsigned)(m.window_h - p.y - p.h));
        XFillRectangle(m.display, m.window, m.gc, 0, p.y, (unsigned)p.x, (unsigned)p.h);
        XFillRectangle(m.display, m.window, m.gc, p.x + p.w, p.y, (unsigned)(m.window_w - p.x - p.w), (unsigned)p.h);
    }
    // Only changed rows are converted; the image keeps the others from before,
    // so one put and one composite from the first changed row to the last
    // cost the server a little more and us far fewer requests.
    int first = -1, last = -1;
    for (int sy = 0; sy < 200; sy++) {
        const uint8_t* src = screen.pixels + sy * 320;
        uint8_t* old_row = m.last_pixels.data() + sy * 320;
        if (!all && std::memcmp(old_row, src, 320) == 0) continue;
        auto* d = reinterpret_cast<uint32_t*>(m.image->data + (size_t)sy * m.image->bytes_per_line);
        if (all) {
            for (int x = 0; x < 320; x++) d[x] = lut[src[x]];
            std::memcpy(old_row, src, 320);
        } else {
            // Only the groups of eight pixels that changed: most of a row usually did not.
            for (int x = 0; x < 320; x += 8) {
                uint64_t a, b;
                std::memcpy(&a, src + x, 8);
                std::memcpy(&b, old_row + x, 8);
                if (a == b) continue;
                std::memcpy(old_row + x, &a, 8);
                for (int k = x; k < x + 8; k++) d[k] = lut[src[k]];
            }
        }
        if (first < 0) first = sy;
        last = sy;
    }
    bool sent = all || first >= 0;
    if (first >= 0) {
        // The changed rows to the pixmap, then the window rows they cover (one
        // more on each side for the filter's rounding) scaled from it.
        XShmPutImage(m.display, m.pixmap, m.gc, m.image, 0, first, 0, first, 320, (unsigned)(last + 1 - first), False);
        int y0 = std::max(0, m.row_start[first] - 1), y1 = std::min(p.h, m.row_start[last + 1] + 1);
        XRenderComposite(m.display, PictOpSrc, m.source, None, m.target, 0, y0, 0, 0, p.x, p.y + y0, (unsigned)p.w,
                         (unsigned)(y1 - y0));
    }
    if (sent) XFlush(m.display);
    std::memcpy(m.last_dac.data(), screen.dac, 768);
    m.last_overscan = screen.overscan;
    m.last_enabled = screen.enabled;
    full_ = false;
}
