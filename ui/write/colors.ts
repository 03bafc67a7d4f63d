// Colours of painted pages. Items carry 0xRRGGBB numbers; in the total-dark
// theme every colour keeps its hue and has its lightness turned over, so
// black text on white paper becomes light text on dark paper while a red
// stays recognisably red.

/** "#rrggbb" of a 24-bit colour; anything that is not a colour number paints black. */
export function cssColor(rgb: number): string {
  const value = Number.isFinite(rgb) ? Math.trunc(rgb) & 0xffffff : 0;
  return '#' + value.toString(16).padStart(6, '0');
}

const channels = (rgb: number): [number, number, number] => {
  const v = Number.isFinite(rgb) ? Math.trunc(rgb) & 0xffffff : 0;
  return [((v >> 16) & 255) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255];
};

const pack = (r: number, g: number, b: number): number => {
  const byte = (c: number) => Math.round(Math.min(1, Math.max(0, c)) * 255);
  return (byte(r) << 16) | (byte(g) << 8) | byte(b);
};

/**
 * The same hue with lightness inverted: each channel c becomes
 * c + (1 − max − min). (HSL lightness is (max + min) / 2, so this maps
 * lightness L to 1 − L and keeps the channels' differences.)
 */
export function invertLightness(rgb: number): number {
  const [r, g, b] = channels(rgb);
  const shift = 1 - Math.max(r, g, b) - Math.min(r, g, b);
  return pack(r + shift, g + shift, b + shift);
}

/** Lowers the colour's lightness to at most `limit`, keeping hue and saturation. */
export function capLightness(rgb: number, limit: number): number {
  const [r, g, b] = channels(rgb);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const lightness = (max + min) / 2;
  if (lightness <= limit) return pack(r, g, b);
  // Channels are lightness plus a signed offset scaled by chroma; scaling
  // the chroma with the lightness keeps saturation while moving lightness.
  const chroma = max - min;
  const saturation = chroma === 0 ? 0 : chroma / (1 - Math.abs(2 * lightness - 1));
  const newChroma = saturation * (1 - Math.abs(2 * limit - 1));
  const scale = chroma === 0 ? 0 : newChroma / chroma;
  const mid = (max + min) / 2;
  return pack(limit + (r - mid) * scale, limit + (g - mid) * scale, limit + (b - mid) * scale);
}

/** Paint colours of one repaint: plain, or mapped for dark pages. */
export interface Palette {
  ink(rgb: number): string;
  /** Rectangle fills (shading, highlights), kept dim on dark pages. */
  fill(rgb: number): string;
  paper: string;
}

export const LIGHT_PALETTE: Palette = { ink: cssColor, fill: cssColor, paper: '#ffffff' };

export const DARK_PALETTE: Palette = {
  ink: (rgb) => cssColor(invertLightness(rgb)),
  fill: (rgb) => cssColor(capLightness(invertLightness(rgb), 0.32)),
  paper: cssColor(invertLightness(0xffffff)),
};
