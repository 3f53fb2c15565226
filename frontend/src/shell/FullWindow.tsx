import type { ReactNode } from "react";
import { PRODUCT_LOGO } from "../catalog/platforms";
import { LanguageThemeSwitch } from "./LanguageThemeSwitch";

/** The frame of the full-window screens: switch in the corner, logo, centred content, all of it
 *  the page's main landmark. */
export function FullWindow(props: { children: ReactNode; logoAlt: string }) {
  return (
    <main className="relative flex min-h-full flex-col items-center justify-center gap-6 p-6">
      <div className="absolute top-4 right-4">
        <LanguageThemeSwitch />
      </div>
      <img src={PRODUCT_LOGO} alt={props.logoAlt} width={64} height={64} />
      {props.children}
    </main>
  );
}
