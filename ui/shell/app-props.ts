// What the shell hands every application screen.
import type { OpenedFile, Platform } from './platform';
import type { AppId } from './routing';

export type LeaveHook = () => Promise<boolean>;

export interface AppProps {
  platform: Platform;
  /** The file to open at start, or null for a new blank document. */
  initial: OpenedFile | null;
  onSwitch(app: AppId | 'start', file?: OpenedFile): void;
  registerGuard(leave: LeaveHook, pristine?: () => boolean): void;
}
