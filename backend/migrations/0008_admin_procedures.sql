-- Administration of the shared catalogue, new-business proposals, alerts,
-- the CSV import and the account itself.

create function public.resolve_business_report(p_report_id uuid) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  report public.business_reports;
begin
  perform private.caller();
  select * into report from public.business_reports where id = p_report_id;
  if report.id is null or not (public.is_app_admin() or private.is_owner(report.team_id)) then
    raise exception 'Only administrators and the team owner may close reports' using errcode = '42501';
  end if;
  update public.business_reports set resolved_at = coalesce(resolved_at, now()), resolved_by = auth.uid()
   where id = p_report_id;
end
$$;

-- A business that asked not to be called disappears for every team.
create function public.mark_do_not_call(p_business_id uuid, p_reason text) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  business public.businesses;
begin
  perform private.require_team();
  select * into business from public.businesses where id = p_business_id for update;
  if business.id is null then
    raise exception 'No such business' using errcode = '22023';
  end if;
  insert into public.do_not_call (business_id, name, phone, reason, created_by)
  values (business.id, business.name, business.phone, left(btrim(p_reason), 500), auth.uid())
  on conflict (business_id) do nothing;
  update public.businesses set do_not_call = true where id = business.id;
end
$$;

create function public.unmark_do_not_call(p_id uuid) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  entry public.do_not_call;
begin
  perform private.require_admin();
  delete from public.do_not_call where id = p_id and not erased returning * into entry;
  if entry.id is null then
    raise exception 'No such entry, or the business was erased' using errcode = '22023';
  end if;
  update public.businesses set do_not_call = false where id = entry.business_id;
end
$$;

-- Removes a business from the catalogue on request; the list keeps its name
-- and phone so that imports do not bring it back.
create function public.erase_business(p_business_id uuid, p_reason text) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  business public.businesses;
begin
  perform private.require_admin();
  select * into business from public.businesses where id = p_business_id for update;
  if business.id is null then
    raise exception 'No such business' using errcode = '22023';
  end if;
  insert into public.do_not_call (business_id, name, phone, reason, erased, created_by)
  values (business.id, business.name, business.phone, left(btrim(p_reason), 500), true, auth.uid())
  on conflict (business_id) do update set erased = true, reason = excluded.reason;
  delete from public.businesses where id = business.id;
end
$$;

create function public.possible_catalogue_duplicates()
  returns table (a_id uuid, a_name text, a_category text, a_address text, a_phone text,
                 b_id uuid, b_name text, b_category text, b_address text, b_phone text, distance_m double precision)
  language plpgsql stable security definer set search_path = ''
  as $$
begin
  perform private.require_admin();
  return query
    with live as (
      select * from public.businesses where merged_into is null and not do_not_call
    ), pairs as (
      select x.id as a, y.id as b from live x join live y on x.id < y.id and x.phone = y.phone
      union
      select x.id, y.id from live x join live y
        on x.id < y.id
       and y.lat between x.lat - 0.0008 and x.lat + 0.0008 and y.lng between x.lng - 0.001 and x.lng + 0.001
       and x.category_id = y.category_id and private.similar_names(x.name, y.name)
    )
    select x.id, x.name, cx.name, x.address, x.phone, y.id, y.name, cy.name, y.address, y.phone,
           private.distance_m(x.lat, x.lng, y.lat, y.lng)
    from pairs p
    join public.businesses x on x.id = p.a join public.categories cx on cx.id = x.category_id
    join public.businesses y on y.id = p.b join public.categories cy on cy.id = y.category_id
    where not exists (select from private.separate_pairs s where s.a = p.a and s.b = p.b)
    order by 11, x.name
    limit 200;
end
$$;

create function private.distance_m(lat1 double precision, lng1 double precision, lat2 double precision,
                                   lng2 double precision) returns double precision
  language sql immutable parallel safe
  as $$
    select 2 * 6371008.8 * asin(sqrt(power(sin(radians(lat2 - lat1) / 2), 2)
                                     + cos(radians(lat1)) * cos(radians(lat2)) * power(sin(radians(lng2 - lng1) / 2), 2)))
  $$;

-- Settles a possible duplicate: "separate" keeps both and stops offering the
-- pair; "merge" hides the other record behind the one chosen to stay, and is
-- refused while teams have worked on the one that would be hidden.
create function public.review_catalogue_pair(p_a uuid, p_b uuid, p_action text, p_primary uuid) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  hidden uuid;
begin
  perform private.require_admin();
  if p_a is null or p_b is null or p_a = p_b
     or (select count(*) from public.businesses where id in (p_a, p_b)) <> 2 then
    raise exception 'Two different businesses are needed' using errcode = '22023';
  end if;
  if p_action = 'separate' then
    insert into private.separate_pairs (a, b, decided_by)
    values (least(p_a, p_b), greatest(p_a, p_b), auth.uid()) on conflict do nothing;
  elsif p_action = 'merge' then
    if p_primary is distinct from p_a and p_primary is distinct from p_b then
      raise exception 'The business to keep must be one of the pair' using errcode = '22023';
    end if;
    hidden := case when p_primary = p_a then p_b else p_a end;
    if exists (select from public.business_status where business_id = hidden)
       or exists (select from public.call_log where business_id = hidden)
       or exists (select from public.business_tags where business_id = hidden)
       or exists (select from public.business_assignments where business_id = hidden) then
      raise exception 'Existing work requires manual review' using errcode = 'P0001';
    end if;
    update public.businesses set merged_into = p_primary where id = hidden;
  else
    raise exception 'Unknown action' using errcode = '22023';
  end if;
end
$$;

create function public.submit_business(p_name text, p_category_id uuid, p_area_id uuid, p_address text,
                                       p_phone text, p_website text, p_lat double precision,
                                       p_lng double precision) returns text
  language plpgsql security definer set search_path = ''
  as $$
declare
  me uuid := private.caller();
  v_name text := btrim(p_name);
  v_phone text := nullif(regexp_replace(coalesce(p_phone, ''), '[\s()\-]', '', 'g'), '');
  v_website text := nullif(btrim(p_website), '');
  created uuid;
begin
  if char_length(v_name) not between 2 and 180 or char_length(btrim(p_address)) not between 3 and 300
     or v_phone !~ '^\+?[0-9]{7,15}$'
     or v_website !~* '^https?://[^\s/?#]+[^\s]*$' or char_length(v_website) > 500
     or p_lat is null or p_lng is null or p_lat not between 34 and 42 or p_lng not between 19 and 30 then
    raise exception 'Invalid submission' using errcode = '22023';
  end if;
  perform pg_advisory_xact_lock(hashtext('submit_business'), hashtext(me::text));
  if exists (select from public.business_submissions s
             where s.submitted_by = me and s.area_id = p_area_id and s.status <> 'rejected'
               and private.fold(s.name) = private.fold(v_name)) then
    raise exception 'Already submitted' using errcode = 'P0001';
  end if;
  if (select count(*) from public.business_submissions s
      where s.submitted_by = me and s.created_at > now() - interval '1 day') >= 10 then
    raise exception 'Submission limit reached' using errcode = 'P0001';
  end if;
  insert into public.business_submissions (submitted_by, name, category_id, area_id, address, phone, website, lat, lng)
  values (me, v_name, p_category_id, p_area_id, btrim(p_address), v_phone, v_website, p_lat, p_lng)
  returning id into created;
  return created::text;
end
$$;

-- Catalogue businesses that may be the proposed one: nearby with a similar
-- name, or with the same phone; "blocked" marks those on the do-not-call list.
create function public.submission_matches(p_id uuid)
  returns table (id uuid, name text, address text, phone text, blocked boolean, distance_m double precision)
  language plpgsql stable security definer set search_path = ''
  as $$
begin
  perform private.require_admin();
  return query
    select b.id, b.name, b.address, b.phone, b.do_not_call, private.distance_m(s.lat, s.lng, b.lat, b.lng)
    from public.business_submissions s
    join public.businesses b on b.merged_into is null
     and (b.phone = s.phone
          or b.lat between s.lat - 0.0025 and s.lat + 0.0025 and b.lng between s.lng - 0.003 and s.lng + 0.003
             and private.similar_names(b.name, s.name))
    where s.id = p_id
    order by 6
    limit 20;
end
$$;

create function public.review_business_submission(p_id uuid, p_action text, p_note text, p_existing uuid)
  returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  proposal public.business_submissions;
  created uuid;
begin
  perform private.require_admin();
  select * into proposal from public.business_submissions where id = p_id and status = 'pending' for update;
  if proposal.id is null then
    raise exception 'No pending submission' using errcode = '22023';
  end if;
  if p_action = 'approve' then
    insert into public.businesses (name, category_id, area_id, lat, lng, address, phone, website, discovered,
                                   first_seen_at)
    values (proposal.name, proposal.category_id, proposal.area_id, proposal.lat, proposal.lng, proposal.address,
            proposal.phone, proposal.website, true, now())
    returning id into created;
    update public.business_submissions set status = 'approved', business_id = created, review_note = p_note,
           reviewed_by = auth.uid(), reviewed_at = now() where id = p_id;
  elsif p_action = 'reject' then
    update public.business_submissions set status = 'rejected', review_note = p_note, reviewed_by = auth.uid(),
           reviewed_at = now() where id = p_id;
  elsif p_action = 'duplicate' then
    if not exists (select from public.businesses where id = p_existing and not do_not_call) then
      raise exception 'The existing business is unknown or on the do-not-call list' using errcode = '22023';
    end if;
    update public.business_submissions set status = 'duplicate', business_id = p_existing, review_note = p_note,
           reviewed_by = auth.uid(), reviewed_at = now() where id = p_id;
  else
    raise exception 'Unknown action' using errcode = '22023';
  end if;
end
$$;

create function public.my_notifications(p_limit integer default 50)
  returns table (id uuid, business_id uuid, business_name text, category text, area text, lat double precision,
                 lng double precision, phone text, created_at timestamptz, read_at timestamptz)
  language sql stable
  as $$
    select n.id, b.id, b.name, c.name, a.name, b.lat, b.lng, b.phone, n.created_at, n.read_at
    from public.notifications n
    join public.businesses b on b.id = n.business_id
    join public.categories c on c.id = b.category_id
    join public.areas a on a.id = b.area_id
    where n.user_id = (select private.caller())
    order by n.created_at desc, n.id
    limit least(greatest(p_limit, 0), 200)
  $$;

-- Adds businesses from rows of a CSV file (texts under "name", "category",
-- "area", "address", "lat", "lng", "phone", "email", "website"). A row that
-- names a business already in the area updates its empty fields; rows
-- without a name, a known category and area or a position are skipped, and
-- so are businesses on the do-not-call list.
create function public.import_csv_businesses(p_rows jsonb) returns jsonb
  language plpgsql security definer set search_path = ''
  as $$
declare
  item jsonb;
  i integer := -1;
  category uuid;
  area public.areas;
  v_lat double precision;
  v_lng double precision;
  v_phone text;
  existing public.businesses;
  inserted integer := 0;
  updated integer := 0;
  unchanged integer := 0;
  skipped integer := 0;
  errors jsonb := '[]';
  reason text;
begin
  perform private.require_admin();
  if jsonb_typeof(p_rows) is distinct from 'array' or jsonb_array_length(p_rows) > 1000 then
    raise exception 'At most 1000 rows at a time' using errcode = '22023';
  end if;
  for item in select value from jsonb_array_elements(p_rows) loop
    i := i + 1;
    reason := null;
    select c.id into category from public.categories c where private.fold(c.name) = private.fold(btrim(item ->> 'category'));
    select * into area from public.areas a where private.fold(a.name) = private.fold(btrim(item ->> 'area'))
      order by a.parent_id nulls last limit 1;
    v_phone := nullif(regexp_replace(coalesce(item ->> 'phone', ''), '[^0-9+]', '', 'g'), '');
    begin
      v_lat := nullif(btrim(replace(item ->> 'lat', ',', '.')), '')::double precision;
      v_lng := nullif(btrim(replace(item ->> 'lng', ',', '.')), '')::double precision;
    exception when others then
      v_lat := null;
    end;
    if jsonb_typeof(item) is distinct from 'object' or coalesce(btrim(item ->> 'name'), '') = '' then
      reason := 'Λείπει το όνομα';
    elsif category is null then
      reason := 'Άγνωστη κατηγορία';
    elsif area.id is null then
      reason := 'Άγνωστη περιοχή';
    elsif v_lat is null and v_lng is null then
      v_lat := area.center_lat;
      v_lng := area.center_lng;
    elsif v_lat is null or v_lng is null or v_lat not between -90 and 90 or v_lng not between -180 and 180 then
      reason := 'Μη έγκυρες συντεταγμένες';
    end if;
    if reason is null and exists (select from public.do_not_call d
                                  where d.phone = v_phone or d.business_id is null
                                    and private.fold(d.name) = private.fold(btrim(item ->> 'name'))) then
      reason := 'Στη λίστα «Μην καλείτε»';
    end if;
    if reason is not null then
      skipped := skipped + 1;
      errors := errors || jsonb_build_object('row', i, 'reason', reason);
      continue;
    end if;
    select * into existing from public.businesses b
     where b.area_id = area.id and private.fold(b.name) = private.fold(btrim(item ->> 'name'))
     limit 1;
    if existing.id is null then
      insert into public.businesses (name, category_id, area_id, lat, lng, address, phone, email, website,
                                     discovered, first_seen_at)
      values (btrim(item ->> 'name'), category, area.id, v_lat, v_lng, nullif(btrim(item ->> 'address'), ''), v_phone,
              nullif(btrim(item ->> 'email'), ''), nullif(btrim(item ->> 'website'), ''), true, now());
      inserted := inserted + 1;
    elsif existing.do_not_call then
      skipped := skipped + 1;
      errors := errors || jsonb_build_object('row', i, 'reason', 'Στη λίστα «Μην καλείτε»');
    else
      update public.businesses b
         set address = coalesce(b.address, nullif(btrim(item ->> 'address'), '')),
             phone = coalesce(b.phone, v_phone),
             email = coalesce(b.email, nullif(btrim(item ->> 'email'), '')),
             website = coalesce(b.website, nullif(btrim(item ->> 'website'), ''))
       where b.id = existing.id
         and (b.address is null and nullif(btrim(item ->> 'address'), '') is not null
              or b.phone is null and v_phone is not null
              or b.email is null and nullif(btrim(item ->> 'email'), '') is not null
              or b.website is null and nullif(btrim(item ->> 'website'), '') is not null);
      if found then updated := updated + 1; else unchanged := unchanged + 1; end if;
    end if;
  end loop;
  return jsonb_build_object('inserted', inserted, 'updated', updated, 'unchanged', unchanged,
                            'skipped', skipped, 'errors', errors);
end
$$;

-- Second factor: administrators must have one; "rollout_pending" tells an
-- administrator's client to activate it once verified.
create function public.mfa_policy() returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    select jsonb_build_object(
      'required', p.members_required or (a.user_id is not null and p.admins_required),
      'admin', a.user_id is not null,
      'rollout_pending', a.user_id is not null and a.mfa_activated_at is null)
    from private.mfa_policy p
    left join private.app_admins a on a.user_id = private.caller()
  $$;

create function public.activate_admin_mfa() returns void
  language plpgsql security definer set search_path = ''
  as $$
begin
  perform private.caller();
  if coalesce(auth.jwt() ->> 'aal', '') <> 'aal2' then
    raise exception 'A verified second factor is needed' using errcode = '42501';
  end if;
  update private.app_admins set mfa_activated_at = coalesce(mfa_activated_at, now()) where user_id = auth.uid();
  if not found then
    raise exception 'Administrators only' using errcode = '42501';
  end if;
end
$$;

-- Deletes the caller's account and every team left without members. A team
-- the caller owned that keeps members passes to its longest-standing member.
create function public.delete_my_account(p_confirmation text) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  me uuid := private.caller();
  team uuid;
begin
  if p_confirmation is distinct from 'DELETE' then
    raise exception 'The confirmation word is missing' using errcode = '22023';
  end if;
  for team in select team_id from public.team_members where user_id = me and role = 'owner' loop
    update public.team_members set role = 'owner'
     where id = (select id from public.team_members where team_id = team and user_id <> me
                 order by created_at, id limit 1);
  end loop;
  delete from public.teams t
   where t.id in (select team_id from public.team_members where user_id = me)
     and not exists (select from public.team_members m where m.team_id = t.id and m.user_id <> me);
  delete from auth.users where id = me;
end
$$;
