// The page view: every page of the document one under the other, painted
// from the engine's display lists. Only pages near the viewport get a
// canvas, and a canvas is painted again only when what it shows changed.
// Read-only for now: pointing and caret keys move the caret and the
// selection, nothing edits.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { caretUnit } from './caret-keys';
import { GlyphCache } from './glyph-cache';
import { paintPage } from './painter';
import {
  PX_PER_PT,
  backingRatio,
  followScroll,
  pageAt,
  repaintKey,
  stackPages,
  toPagePoint,
  visiblePages,
  wheelZoom,
  type PageBand,
} from './page-geometry';
import type { PageJson, ViewState } from './page-types';
import { PictureCache } from './pictures';
import type { WriteDoc } from './write-doc';
import './page-view.css';

/** Pixels from the view's edge within which a selection drag scrolls, and by how much. */
const DRAG_EDGE = 20;

export interface PageViewProps {
  doc: WriteDoc;
  zoom: number;
  onZoom(zoom: number): void;
  /** Pages in inverted lightness (the total-dark theme). */
  dark: boolean;
}

interface PageCanvasProps {
  band: PageBand;
  text: string;
  zoom: number;
  dpr: number;
  dark: boolean;
  chartVersion: number;
  glyphs: GlyphCache<Path2D>;
  pictures: PictureCache;
}

function PageCanvas({ band, text, zoom, dpr, dark, chartVersion, glyphs, pictures }: PageCanvasProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const painted = useRef('');

  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const key = repaintKey(text, zoom, dpr, dark, chartVersion);
    if (key === painted.current) return;
    const ratio = backingRatio(band.width, band.height, dpr);
    const paint = () => {
      const ctx = element.getContext('2d');
      if (!ctx) return;
      let page: PageJson | null = null;
      try {
        page = JSON.parse(text) as PageJson | null;
      } catch {
        page = null;
      }
      paintPage(ctx, page && typeof page === 'object' ? page : { w: 0, h: 0, items: [] }, {
        glyphs,
        pictures,
        scale: band.scale,
        devicePixelRatio: ratio,
        dark,
        // A picture arrived: paint this page again with it.
        repaint: () => {
          if (painted.current === key) paint();
        },
      });
    };
    const width = Math.max(1, Math.round(band.width * ratio));
    const height = Math.max(1, Math.round(band.height * ratio));
    if (element.width !== width) element.width = width;
    if (element.height !== height) element.height = height;
    painted.current = key;
    paint();
  });

  return (
    <canvas
      ref={canvas}
      class="wpview-page"
      data-page={band.index}
      aria-label={`Page ${band.index + 1}`}
      role="img"
      style={{ top: `${band.top}px`, left: `${band.left}px`, width: `${band.width}px`, height: `${band.height}px` }}
    />
  );
}

export function PageView({ doc, zoom, onZoom, dark }: PageViewProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState({ top: 0, width: 800, height: 600 });
  const [dpr, setDpr] = useState(() => (typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1));
  const version = doc.version.value;
  const chartVersion = doc.chartVer.value;

  // A drag in progress ends with the view: the engine may be gone after it.
  const stopDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => stopDrag.current?.(), []);

  const glyphs = useMemo(() => new GlyphCache<Path2D>(doc.engine, () => new Path2D()), [doc]);
  const pictures = useMemo(() => new PictureCache((part) => doc.engine.image(part)), [doc]);
  // Page sizes, the caret state and the page texts are read again only when the document changed.
  const sizes = useMemo(() => doc.pageSizes(), [doc, version]);
  const state = useMemo<ViewState>(() => doc.state(), [doc, version]);
  const texts = useMemo(() => new Map<number, string>(), [doc, version]);
  const stack = useMemo(() => stackPages(sizes, zoom, viewport.width), [sizes, zoom, viewport.width]);
  const shown = visiblePages(stack.bands, viewport.top, viewport.height);

  const measure = () => {
    const element = scroller.current;
    if (!element) return;
    setViewport((old) =>
      old.top === element.scrollTop && old.width === element.clientWidth && old.height === element.clientHeight
        ? old
        : { top: element.scrollTop, width: element.clientWidth, height: element.clientHeight },
    );
    if (typeof devicePixelRatio === 'number' && devicePixelRatio > 0) setDpr(devicePixelRatio);
  };

  useLayoutEffect(() => {
    measure();
    const element = scroller.current;
    // The document takes the keyboard when it appears, so caret keys work at once.
    if (element && !element.contains(document.activeElement)) element.focus({ preventScroll: true });
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // Ctrl + wheel zooms; a passive listener could not stop the browser's own page zoom.
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      onZoom(wheelZoom(zoom, event.deltaY));
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => element.removeEventListener('wheel', onWheel);
  }, [zoom, onZoom]);

  // When the document changes, keep the caret in view.
  const caret = Array.isArray(state.caret) && state.caret.length >= 4 ? state.caret : null;
  useEffect(() => {
    const element = scroller.current;
    if (!element || !caret) return;
    const band = stack.bands[caret[0]];
    if (!band) return;
    const top = band.top + caret[2] * band.scale;
    const next = followScroll(element.scrollTop, element.clientHeight, top, top + caret[3] * band.scale);
    if (next !== element.scrollTop) element.scrollTop = next;
  }, [version]);

  const textOf = (index: number) => {
    let text = texts.get(index);
    if (text === undefined) {
      text = doc.pageText(index);
      texts.set(index, text);
    }
    return text;
  };

  const pointOf = (event: MouseEvent) => {
    const box = content.current?.getBoundingClientRect();
    if (!box) return null;
    const band = pageAt(stack.bands, event.clientY - box.top);
    if (!band) return null;
    return { page: band.index, ...toPagePoint(band, event.clientX - box.left, event.clientY - box.top) };
  };

  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0) return;
    const at = pointOf(event);
    const engine = doc.engine;
    if (!at || typeof engine.click !== 'function') return;
    if (event.detail === 2) engine.select_word(at.page, at.x, at.y);
    else if (event.detail >= 3) engine.select_paragraph(at.page, at.x, at.y);
    else engine.click(at.page, at.x, at.y, event.shiftKey);
    doc.changed();
    if (event.detail <= 1) dragSelection();
  };

  // Dragging extends the selection; near the view's top or bottom edge the view scrolls along.
  const dragSelection = () => {
    const element = scroller.current;
    if (!element) return;
    const onMove = (move: MouseEvent) => {
      if ((move.buttons & 1) === 0) return stop();
      const edge = element.getBoundingClientRect();
      if (move.clientY < edge.top + DRAG_EDGE) element.scrollTop -= DRAG_EDGE;
      else if (move.clientY > edge.bottom - DRAG_EDGE) element.scrollTop += DRAG_EDGE;
      const at = pointOf(move);
      if (!at) return;
      doc.engine.click(at.page, at.x, at.y, true);
      doc.changed();
    };
    const stop = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', stop);
      stopDrag.current = null;
    };
    stopDrag.current?.();
    stopDrag.current = stop;
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', stop);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const unit = caretUnit(event);
    if (!unit || typeof doc.engine.move_caret !== 'function') return;
    event.preventDefault();
    const viewHeight = (scroller.current?.clientHeight ?? 600) / (PX_PER_PT * zoom);
    doc.engine.move_caret(unit, event.shiftKey, viewHeight);
    doc.changed();
  };

  const caretBand = caret ? stack.bands[caret[0]] : undefined;
  return (
    <div
      ref={scroller}
      class={dark ? 'wpview dark' : 'wpview'}
      tabIndex={0}
      role="document"
      aria-label="Document pages"
      onScroll={measure}
      onMouseDown={onMouseDown}
      onKeyDown={onKeyDown}
    >
      <div ref={content} class="wpview-content" style={{ width: `${stack.width}px`, height: `${stack.height}px` }}>
        {shown.map((index) => (
          <PageCanvas
            key={index}
            band={stack.bands[index]!}
            text={textOf(index)}
            zoom={zoom}
            dpr={dpr}
            dark={dark}
            chartVersion={chartVersion}
            glyphs={glyphs}
            pictures={pictures}
          />
        ))}
        {(Array.isArray(state.sel) ? state.sel : []).map(([page, x, y, w, h], i) => {
          const band = stack.bands[page];
          if (!band || state.collapsed) return null;
          return (
            <div
              key={`s${i}`}
              class="wpview-selection"
              style={{
                left: `${band.left + x * band.scale}px`,
                top: `${band.top + y * band.scale}px`,
                width: `${Math.max(1, w * band.scale)}px`,
                height: `${h * band.scale}px`,
              }}
            />
          );
        })}
        {caret && caretBand && (
          <div
            class="wpview-caret"
            // Restarts the blink whenever the caret moves.
            key={`${caret.join(',')}`}
            style={{
              left: `${caretBand.left + caret[1] * caretBand.scale}px`,
              top: `${caretBand.top + caret[2] * caretBand.scale}px`,
              height: `${caret[3] * caretBand.scale}px`,
            }}
          />
        )}
      </div>
    </div>
  );
}
