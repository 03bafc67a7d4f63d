// The program mark: a sun of a disc and eight rays, in the application's colour.
import type { AppId } from './routing';
import { APP_COLOUR } from './routing';

export const RAYS =
  'M12.00 4.60L12.00 2.00M17.23 6.77L19.07 4.93M19.40 12.00L22.00 12.00M17.23 17.23L19.07 19.07M12.00 19.40L12.00 22.00M6.77 17.23L4.93 19.07M4.60 12.00L2.00 12.00M6.77 6.77L4.93 4.93';

export function Mark({ app, size }: { app: AppId | 'start'; size: number }) {
  const fill = app === 'start' ? 'url(#pendra-mark-sun)' : APP_COLOUR[app];
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      {app === 'start' && (
        <defs>
          <linearGradient id="pendra-mark-sun" x1="4" y1="4" x2="20" y2="20" gradientUnits="userSpaceOnUse">
            <stop offset="0" stop-color="#ffc83d" />
            <stop offset="1" stop-color="#f7811e" />
          </linearGradient>
        </defs>
      )}
      <circle cx="12" cy="12" r="5.4" fill={fill} />
      <path d={RAYS} stroke={fill} stroke-width="2" stroke-linecap="round" fill="none" />
    </svg>
  );
}

/** Draws the mark at 64 × 64 and answers its pixels and a PNG address, or null without a canvas. */
export function drawIcon(app: AppId | 'start'): { rgba: Uint8ClampedArray; png: string } | null {
  const size = 64;
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  const g = canvas.getContext('2d');
  if (!g) return null;
  g.scale(size / 24, size / 24);
  let paint: string | CanvasGradient;
  if (app === 'start') {
    const sun = g.createLinearGradient(4, 4, 20, 20);
    sun.addColorStop(0, '#ffc83d');
    sun.addColorStop(1, '#f7811e');
    paint = sun;
  } else {
    paint = APP_COLOUR[app];
  }
  g.fillStyle = paint;
  g.strokeStyle = paint;
  g.beginPath();
  g.arc(12, 12, 5.4, 0, Math.PI * 2);
  g.fill();
  g.lineWidth = 2;
  g.lineCap = 'round';
  g.stroke(new Path2D(RAYS));
  return { rgba: g.getImageData(0, 0, size, size).data, png: canvas.toDataURL('image/png') };
}
